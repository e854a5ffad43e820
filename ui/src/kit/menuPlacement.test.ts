import { describe, expect, it } from "vitest";
import { clampMenuPosition } from "./menuPlacement";

const viewport = { width: 800, height: 600 };
const menu = { width: 220, height: 150 };

describe("clampMenuPosition", () => {
  it.each([
    ["fits where asked", { x: 100, y: 100 }, { x: 100, y: 100 }],
    ["5 px from the right edge", { x: 795, y: 100 }, { x: 572, y: 100 }],
    ["near the bottom edge", { x: 100, y: 590 }, { x: 100, y: 442 }],
    ["near the bottom right corner", { x: 799, y: 599 }, { x: 572, y: 442 }],
    ["exactly at the last place that fits", { x: 572, y: 442 }, { x: 572, y: 442 }],
    ["left of the window", { x: -40, y: 3 }, { x: 8, y: 8 }],
  ])("%s", (_, at, expected) => {
    expect(clampMenuPosition(at, menu, viewport)).toEqual(expected);
  });

  it("sticks a menu larger than the window to the top left corner", () => {
    expect(clampMenuPosition({ x: 300, y: 200 }, { width: 900, height: 700 }, viewport)).toEqual({ x: 8, y: 8 });
  });

  it("keeps the right and bottom edges 8 px inside", () => {
    const p = clampMenuPosition({ x: 10_000, y: 10_000 }, menu, viewport);
    expect(viewport.width - (p.x + menu.width)).toBe(8);
    expect(viewport.height - (p.y + menu.height)).toBe(8);
  });
});
