import { describe, expect, it } from "vitest";
import { draggedSidebarWidth } from "./sidebarWidth";

describe("draggedSidebarWidth", () => {
  it.each([
    ["follows the drag to whole pixels", 240, 30.4, 1000, 270],
    ["never below 160", 240, -200, 1000, 160],
    ["never past 60 % of the window", 240, 500, 1000, 600],
    ["60 % of an odd width rounds down", 240, 500, 1001, 600],
    ["160 wins in a tiny window", 240, 0, 200, 160],
  ])("%s", (_name, start, dx, windowWidth, width) => {
    expect(draggedSidebarWidth(start, dx, windowWidth)).toBe(width);
  });
});
