/**
 * The roots of the quick-entry window, the preview window and the phone layout,
 * as far as they are in place: each draws the least its window needs until its
 * own body lands (then this file re-exports it).
 */
import type { ReactNode } from "react";

export { QuickEntryWindow } from "./QuickEntryWindow";

/** The preview window shows its pictures through the overlay; the root itself draws nothing. */
export function PreviewWindow(): ReactNode {
  return null;
}

export function PhoneApp(): ReactNode {
  return <div className="phone-app" />;
}
