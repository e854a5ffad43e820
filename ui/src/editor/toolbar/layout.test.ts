import { describe, expect, it } from "vitest";
import { rememberedTextColor, selectionBarPosition, visibleGroupCount } from "./layout";

describe("visibleGroupCount", () => {
  const widths = [60, 180, 70, 120];
  // All four with their three gaps: 454 px.
  it.each([
    [454, 4],
    [1000, 4],
    [453, 3],
    // Three groups, their gaps, the gap before "more" and "more": 60+8+180+8+70+8+34 = 368.
    [368, 3],
    [367, 2],
    [60 + 8 + 180 + 8 + 34, 2],
    [60 + 8 + 34, 1],
    [60 + 8 + 33, 0],
    [0, 0],
  ])("in %i px shows %i groups", (available, count) => {
    expect(visibleGroupCount(widths, available)).toBe(count);
  });
});

describe("selectionBarPosition", () => {
  const parent = { left: 100, top: 50, width: 800 };
  it.each([
    [
      "above the selection",
      { left: 300, top: 200, bottom: 218 },
      { left: 500, top: 400, bottom: 418 },
      { left: 200, top: 110 },
    ],
    [
      "40 px above, just inside the top",
      { left: 300, top: 94, bottom: 112 },
      { left: 320, top: 94, bottom: 112 },
      { left: 200, top: 4 },
    ],
    [
      "below the end near the top",
      { left: 300, top: 93, bottom: 111 },
      { left: 320, top: 130, bottom: 148 },
      { left: 200, top: 104 },
    ],
    [
      "kept 240 px inside the right edge",
      { left: 850, top: 300, bottom: 318 },
      { left: 860, top: 300, bottom: 318 },
      { left: 560, top: 210 },
    ],
    [
      "kept 8 px inside the left edge",
      { left: 90, top: 300, bottom: 318 },
      { left: 95, top: 300, bottom: 318 },
      { left: 8, top: 210 },
    ],
  ])("%s", (_name, start, end, at) => {
    expect(selectionBarPosition(start, end, parent)).toEqual(at);
  });
});

describe("rememberedTextColor", () => {
  it.each([
    ["", null],
    ["blue", "blue"],
    ["gray", "gray"],
    [null, "red"],
    [undefined, "red"],
    ["pink", "red"],
    [3, "red"],
  ])("%j is %j", (stored, color) => {
    expect(rememberedTextColor(stored)).toBe(color);
  });
});
