/**
 * The roots of the quick-entry window, the preview window and the phone layout,
 * as far as they are in place: each draws the least its window needs until its
 * own body lands (then this file re-exports it).
 */

export { QuickEntryWindow } from "./QuickEntryWindow";
export { PhoneApp } from "./PhoneApp";
export { PreviewWindow } from "./PreviewWindow";
