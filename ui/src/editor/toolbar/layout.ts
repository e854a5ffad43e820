/** Where the formatting strips go: how many toolbar groups fit, and the selection bar's place. */
import type { EditorView } from "@codemirror/view";
import { textColors, type TextColorName } from "../markdownDialect";

/** Space between neighbouring groups, as the style sheet lays them out. */
export const GROUP_GAP = 8;
/** The width the "more" button takes. */
export const MORE_BUTTON_WIDTH = 34;

/**
 * How many groups, from the left, the strip shows: all of them when they fit,
 * else as many as fit beside the "more" button.
 */
export function visibleGroupCount(widths: readonly number[], available: number): number {
  const total = widths.reduce((sum, w) => sum + w, 0) + GROUP_GAP * Math.max(0, widths.length - 1);
  if (total <= available) return widths.length;
  let used = 0;
  let count = 0;
  while (count < widths.length) {
    const next = used + (count > 0 ? GROUP_GAP : 0) + widths[count];
    if (next + GROUP_GAP + MORE_BUTTON_WIDTH > available) break;
    used = next;
    count++;
  }
  return count;
}

export type BarPosition = { left: number; top: number };
type Rect = { left: number; top: number; width: number };
type Coords = { left: number; top: number; bottom: number };

/** How far above the selection's first line the bar stands. */
const BAR_RISE = 40;
/** The bar's room at the parent's right edge. */
const BAR_WIDTH = 240;
const BAR_MARGIN = 8;
/** Below this the bar would leave the parent at the top: it goes under the selection. */
const MIN_TOP = 4;
const BELOW_GAP = 6;

/** The bar's place for a selection from `start` to `end` (screen coordinates) inside `parent`. */
export function selectionBarPosition(start: Coords, end: Coords, parent: Rect): BarPosition {
  const left = Math.max(BAR_MARGIN, Math.min(start.left - parent.left, parent.width - BAR_WIDTH));
  const top = start.top - parent.top - BAR_RISE;
  if (top >= MIN_TOP) return { left, top };
  return { left, top: end.bottom - parent.top + BELOW_GAP };
}

/** The selection bar's place for the view's main selection, or null when it has no place. */
export function placeSelectionBar(view: EditorView, parent: Element): BarPosition | null {
  const range = view.state.selection.main;
  if (range.empty || !view.hasFocus) return null;
  const start = view.coordsAtPos(range.from);
  const end = view.coordsAtPos(range.to);
  if (!start || !end) return null;
  return selectionBarPosition(start, end, parent.getBoundingClientRect());
}

/** The remembered text colour from its stored form: "" is none, an unknown or missing value red. */
export function rememberedTextColor(stored: unknown): TextColorName | null {
  if (stored === "") return null;
  return textColors.includes(stored as TextColorName) ? (stored as TextColorName) : "red";
}
