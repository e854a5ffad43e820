import { describe, expect, it } from "vitest";
import {
  continuationIndent,
  isContinuationLine,
  outdentListItem,
  renumberLists,
  softBreakText,
  type LineGetter,
} from "./listText";

const getter =
  (lines: string[]): LineGetter =>
  (i) =>
    lines[i];

/** The lines after applying the renumbering of the whole text (or of lines first..last). */
function renumbered(lines: string[], first = 0, last = lines.length - 1): string[] {
  const out = [...lines];
  for (const r of renumberLists(getter(lines), lines.length, first, last)) {
    out[r.line] = out[r.line].slice(0, r.from) + r.text + out[r.line].slice(r.to);
  }
  return out;
}

describe("renumberLists", () => {
  it.each([
    [
      ["1. a", "3. c"],
      ["1. a", "2. c"],
    ],
    [
      ["5. a", "1. b"],
      ["5. a", "6. b"],
    ],
    [
      ["1. a", "1) b"],
      ["1. a", "1) b"],
    ],
    [
      ["1) a", "7) b", "1. c", "1. d"],
      ["1) a", "2) b", "1. c", "2. d"],
    ],
    [
      ["1. a", "- x", "1. b"],
      ["1. a", "- x", "1. b"],
    ],
    [
      ["1. a", "- x", "5. b", "1. c"],
      ["1. a", "- x", "5. b", "6. c"],
    ],
    [
      ["1. a", "  1. x", "  1. y", "1. b"],
      ["1. a", "  1. x", "  2. y", "2. b"],
    ],
    [
      ["1. a", "  1. x", "2. b", "  1. y"],
      ["1. a", "  1. x", "2. b", "  1. y"],
    ],
    [
      ["1. a", "", "1. b"],
      ["1. a", "", "1. b"],
    ],
    [
      ["1. a", "text", "1. b"],
      ["1. a", "text", "1. b"],
    ],
    [
      ["1. a", "   more", "1. b"],
      ["1. a", "   more", "2. b"],
    ],
    [
      ["01. a", "01. b"],
      ["01. a", "2. b"],
    ],
    [
      ["1. a", "\t1. x", "  1. y", "\t5. z"],
      ["1. a", "\t1. x", "  1. y", "\t2. z"],
    ],
    [
      ["1. a", "   1. x", "  1. y", "   1. z"],
      ["1. a", "   1. x", "  1. y", "   1. z"],
    ],
    [
      ["- [ ] a", "3. [x] b", "9. [ ] c"],
      ["- [ ] a", "3. [x] b", "4. [ ] c"],
    ],
    [
      ["1. a", "1.b", "1. c"],
      ["1. a", "1.b", "1. c"],
    ],
    [
      ["```", "1. a", "1. b", "```"],
      ["```", "1. a", "2. b", "```"],
    ],
    // Tab on the second item, then Shift-Tab back.
    [
      ["1. a", "  2. b", "3. c"],
      ["1. a", "  2. b", "2. c"],
    ],
    [
      ["1. a", "2. b", "2. c"],
      ["1. a", "2. b", "3. c"],
    ],
  ])("%j becomes %j", (lines, expected) => {
    expect(renumbered(lines)).toEqual(expected);
  });

  it("widens a stretch inside the list to the whole run and stops at its ends", () => {
    const lines = ["1. x", "", "1. a", "1. b", "  c", "1. d", "", "1. y"];
    expect(renumbered(lines, 3, 3)).toEqual(["1. x", "", "1. a", "2. b", "  c", "3. d", "", "1. y"]);
  });

  it("rewrites only the digits, and takes clamped line indexes", () => {
    const lines = ["  7) one", "  7) two"];
    expect(renumberLists(getter(lines), 2, 5, 9)).toEqual([{ line: 1, from: 2, to: 3, text: "8" }]);
    expect(renumberLists(getter([]), 0, 0, 0)).toEqual([]);
  });
});

describe("outdentListItem", () => {
  it.each([
    [["- a"], 0, { from: 0, to: 2, text: "" }],
    [["- [x] done"], 0, { from: 0, to: 6, text: "" }],
    [["12) x"], 0, { from: 0, to: 4, text: "" }],
    [["- a", "  - b"], 1, { from: 0, to: 2, text: "" }],
    [["\t- a", "\t  more", "\t    - b"], 2, { from: 0, to: 5, text: "\t" }],
    [["- a", "  - b", "    - c"], 2, { from: 0, to: 4, text: "  " }],
    [["text", "  - b"], 1, { from: 0, to: 2, text: "" }],
    [["  - a", "", "    - b"], 2, { from: 0, to: 4, text: "" }],
  ])("%j line %i: %j", (lines, index, change) => {
    expect(outdentListItem(getter(lines), index)).toEqual(change);
  });

  it.each([["plain"], ["-item"], ["• item"], ["> quote"], ["## head"], ["-"]])("%j is no item", (text) => {
    expect(outdentListItem(getter([text]), 0)).toBeUndefined();
  });
});

describe("continuation lines", () => {
  it.each([
    ["  more", true],
    ["\tmore", true],
    ["more", false],
    ["   ", false],
    ["", false],
    ["  - item", false],
    ["  1. item", false],
  ])("%j: %s", (text, expected) => {
    expect(isContinuationLine(text)).toBe(expected);
  });

  it.each([
    [["- item", "  more"], 1, 2],
    [["- item", "  more", "    still"], 2, 4],
    [["10. item", "   short"], 1, undefined],
    [["10. item", "    more"], 1, 4],
    [["- [ ] task", "  under"], 1, 2],
    [["text", "  more"], 1, undefined],
    [["- item", "", "  more"], 2, undefined],
    [["  more"], 0, undefined],
    [["- item"], 0, undefined],
  ])("%j line %i: %s", (lines, index, expected) => {
    expect(continuationIndent(getter(lines), index)).toBe(expected);
  });
});

describe("softBreakText", () => {
  it.each([
    [["- item"], 0, "\n  "],
    [["10. item"], 0, "\n    "],
    [["- [ ] task"], 0, "\n  "],
    [["- item", "   more"], 1, "\n   "],
    [["plain"], 0, undefined],
    [["  indented"], 0, undefined],
  ])("%j line %i: %j", (lines, index, expected) => {
    expect(softBreakText(getter(lines), index)).toBe(expected);
  });
});
