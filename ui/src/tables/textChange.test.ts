import { describe, expect, it } from "vitest";
import { tableTextChange } from "./textChange";

const apply = (old: string, change: { from: number; to: number; insert: string }) =>
  old.slice(0, change.from) + change.insert + old.slice(change.to);

const isWhole = (text: string) => !/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(text);

describe("tableTextChange", () => {
  it.each<[string, string, string, { from: number; to: number; insert: string }]>([
    ["one cell changed", "| 1 | 2 |", "| 1 | 35 |", { from: 6, to: 7, insert: "35" }],
    ["a cell emptied", "| 1 | 2 |", "| 1 |  |", { from: 6, to: 7, insert: "" }],
    ["a repeated run: prefix first, suffix never overlaps it", "| aa |", "| aaa |", { from: 4, to: 4, insert: "a" }],
    // 😀 is D83D DE00 and 😁 is D83D DE01: they share their first unit.
    ["between emoji sharing their high half", "| 😀 |", "| 😁 |", { from: 2, to: 4, insert: "😁" }],
    [
      "low halves shared at the end",
      "| \ud83d\ude00 |",
      "| \ud83e\ude00 |",
      { from: 2, to: 4, insert: "\ud83e\ude00" },
    ],
    ["an emoji inserted next to an equal one", "| 😀 |", "| 😀😀 |", { from: 4, to: 4, insert: "😀" }],
  ])("%s", (_name, old, next, change) => {
    const found = tableTextChange(old, next)!;
    expect(found).toEqual(change);
    expect(apply(old, found)).toBe(next);
    expect(isWhole(found.insert)).toBe(true);
    expect(isWhole(old.slice(found.from, found.to))).toBe(true);
  });

  it("gives nothing for equal texts", () => {
    expect(tableTextChange("| a |", "| a |")).toBeNull();
  });

  it("never splits a pair on random emoji edits", () => {
    const pool = ["😀", "😁", "🙂", "a", "|", " ", "\ud83e\ude00"];
    let seed = 7;
    const pick = () => pool[(seed = (seed * 1103515245 + 12345) % 2147483648) % pool.length];
    for (let n = 0; n < 500; n++) {
      const old = Array.from({ length: 6 }, pick).join("");
      const next = Array.from({ length: 6 }, pick).join("");
      const change = tableTextChange(old, next);
      if (!change) continue;
      expect(apply(old, change)).toBe(next);
      expect(isWhole(change.insert) && isWhole(old.slice(change.from, change.to))).toBe(true);
    }
  });
});
