import type { SyntheticEvent } from "react";

/**
 * Mouse-down handler for buttons that act without taking the focus: the editor
 * keeps its focus and selection because the press's default is prevented.
 */
export function keepFocus(e: SyntheticEvent): void {
  e.preventDefault();
}

/** Like `keepFocus`, and the press goes no further (pop-up toggles use it so their own dismissal does not see it). */
export function keepFocusAndStop(e: SyntheticEvent): void {
  e.preventDefault();
  e.stopPropagation();
}
