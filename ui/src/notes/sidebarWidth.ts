/** The sidebar is never narrower than this, in px. */
export const SIDEBAR_MIN_WIDTH = 160;
export const SIDEBAR_DEFAULT_WIDTH = 240;
/** …nor wider than this share of the window. */
export const SIDEBAR_MAX_SHARE = 0.6;

/** The width after dragging the handle `dx` px from `start`, in a window `windowWidth` px wide. */
export function draggedSidebarWidth(start: number, dx: number, windowWidth: number): number {
  const max = Math.floor(windowWidth * SIDEBAR_MAX_SHARE);
  return Math.max(SIDEBAR_MIN_WIDTH, Math.min(Math.round(start + dx), max));
}
