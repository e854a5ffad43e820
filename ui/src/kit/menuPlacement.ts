/** Menus and pop-ups keep this far from every edge of the window. */
export const MENU_EDGE_GAP = 8;

export type Point = { x: number; y: number };
export type Size = { width: number; height: number };

/**
 * Where a pop-up of the given size goes when asked for at `at`: moved in so it
 * stays whole inside the window with the gap on every side. One larger than the
 * window sticks to the top left corner at the gap.
 */
export function clampMenuPosition(at: Point, menu: Size, viewport: Size, gap = MENU_EDGE_GAP): Point {
  return {
    x: Math.max(gap, Math.min(at.x, viewport.width - menu.width - gap)),
    y: Math.max(gap, Math.min(at.y, viewport.height - menu.height - gap)),
  };
}
