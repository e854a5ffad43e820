import { ChangeSet, Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { findTables } from "../tables";
import { blockExtent, moveBlockText, type Block } from "./blockMove";

describe("blockExtent", () => {
  const nested = ["- a", "  - b", "    - c", "- d"];
  const table = ["before", "<!-- quillet:table -->", "| A | B |", "| --- | --- |", "| 1 | 2 |", "after"];
  const cases: [string, string[], number, Block][] = [
    ["an item takes its nested items", nested, 0, { from: 0, to: 2 }],
    ["a nested item takes the items under it", nested, 1, { from: 1, to: 2 }],
    ["the last item is its own line", nested, 3, { from: 3, to: 3 }],
    ["a blank line ends the block before an indented line", ["- a", "", "  more"], 0, { from: 0, to: 0 }],
    ["indented continuation lines go with the item", ["1. a", "   more", "2. b"], 0, { from: 0, to: 1 }],
    ["a tab counts as one blank", ["- a", "\t- b", "c"], 0, { from: 0, to: 1 }],
    ["a line at the item's own indent ends it", ["  - a", "  text", "    - b"], 0, { from: 0, to: 0 }],
    ["plain text is one line", ["text", "  indented"], 0, { from: 0, to: 0 }],
    ["a heading is one line", ["# Head", "  indented"], 0, { from: 0, to: 0 }],
    ["a bullet character is no list item", ["• a", "  b"], 0, { from: 0, to: 0 }],
    ["any line of a table gives the whole table, marker line included", table, 4, { from: 1, to: 4 }],
    ["the marker line gives the whole table", table, 1, { from: 1, to: 4 }],
  ];
  it.each(cases)("%s", (_, lines, index, block) => {
    expect(blockExtent(lines, index, findTables(lines))).toEqual(block);
  });
});

/** The text after the move, or null when there is none. */
function moved(text: string, block: Block, target: number): string | null {
  const changes = moveBlockText(text, block, target);
  if (!changes) return null;
  expect(changes[0].from).toBeLessThanOrEqual(changes[1].from);
  return ChangeSet.of(changes, text.length)
    .apply(Text.of(text.split("\n")))
    .toString();
}

describe("moveBlockText", () => {
  const cases: [string, string, Block, number, string | null][] = [
    ["a line up", "a\nb\nc", { from: 2, to: 2 }, 0, "c\na\nb"],
    ["a line down between others", "a\nb\nc\nd", { from: 0, to: 0 }, 2, "b\na\nc\nd"],
    ["a block to the end appends it after a line feed", "a\nb\nc", { from: 0, to: 1 }, 3, "c\na\nb"],
    ["the last line (no final line feed) to the top", "x\ny\nz", { from: 2, to: 2 }, 0, "z\nx\ny"],
    ["a block that ends the document, upwards", "a\nb\n- c\n  - d", { from: 2, to: 3 }, 1, "a\n- c\n  - d\nb"],
    ["a text with a final line feed keeps it", "a\nb\n", { from: 1, to: 1 }, 0, "b\na\n"],
    ["onto an empty line just above the last block", "x\n\nb", { from: 2, to: 2 }, 1, "x\nb\n"],
    [
      "a table with its marker line",
      "t\n<!-- quillet:table -->\n| A |\n| - |\nend",
      { from: 1, to: 3 },
      5,
      "t\nend\n<!-- quillet:table -->\n| A |\n| - |",
    ],
    ["a line keeps its id marker", "a = 1 <!--#k1-->\nb\nc", { from: 0, to: 0 }, 3, "b\nc\na = 1 <!--#k1-->"],
    ["onto its own first line: no move", "a\nb\nc", { from: 1, to: 1 }, 1, null],
    ["right after itself: no move", "a\nb\nc", { from: 1, to: 1 }, 2, null],
    ["inside itself: no move", "a\nb\nc\nd", { from: 0, to: 2 }, 1, null],
    ["the whole note: no move", "a\nb", { from: 0, to: 1 }, 2, null],
  ];
  it.each(cases)("%s", (_, text, block, target, expected) => {
    expect(moved(text, block, target)).toBe(expected);
  });
});
