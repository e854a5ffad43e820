import { describe, expect, it } from "vitest";
import { findTables, tableLines } from "./find";

const MARKER = "<!-- quillet:table totals-row=sum totals-col=none -->";

describe("findTables", () => {
  it.each<[string, string[], ReturnType<typeof findTables>]>([
    [
      "a marked table",
      ["intro", MARKER, "| a | b |", "| --- | --- |", "| 1 | 2 |", "| 3 | 4 |", "after"],
      [{ fromLine: 1, toLine: 5, hasMarker: true }],
    ],
    ["a table without marker or data rows", ["| a |", "|:--:|"], [{ fromLine: 0, toLine: 1, hasMarker: false }]],
    [
      "a tolerant marker with other spacing and attributes",
      ["<!--quillet:table  widths=0,10 totals-row=avg-->\t ", "| a |", "| - |"],
      [{ fromLine: 0, toLine: 2, hasMarker: true }],
    ],
    ["a row without a delimiter below it", ["| a |", "| b |", "text"], []],
    [
      "a header whose titles are dash runs",
      ["| - | -- |", "| --- | --- |"],
      [{ fromLine: 0, toLine: 1, hasMarker: false }],
    ],
    [
      "a marked table with dash titles and dash data rows",
      ["x", MARKER, "| - | - |", "| --- | --- |", "| 1 | - |", "| - | - |", "y"],
      [{ fromLine: 1, toLine: 5, hasMarker: true }],
    ],
    [
      "a table in a fence opened by backticks and closed by tildes",
      ["```", "| a |", "| - |", "~~~", "| b |", "| - |"],
      [{ fromLine: 4, toLine: 5, hasMarker: false }],
    ],
    ["an unclosed fence", ["~~~~ js", "| a |", "| - |"], []],
    [
      "a marker followed by prose, then a table two lines later",
      [MARKER, "prose", "| a |", "| - |"],
      [{ fromLine: 2, toLine: 3, hasMarker: false }],
    ],
    [
      "two tables separated only by a marker line",
      ["| a |", "| - |", "| 1 |", MARKER, "| b |", "| - |"],
      [
        { fromLine: 0, toLine: 2, hasMarker: false },
        { fromLine: 3, toLine: 5, hasMarker: true },
      ],
    ],
    [
      "rows ended by a blank line",
      ["  | a | b", " |---|:--", "| 1 | 2", "", "| 3 |"],
      [{ fromLine: 0, toLine: 2, hasMarker: false }],
    ],
    ["a marker on the last line", [MARKER], []],
    ["no lines", [], []],
  ])("%s", (_name, lines, blocks) => {
    expect(findTables(lines)).toEqual(blocks);
  });
});

describe("tableLines", () => {
  it("collects every index of every block", () => {
    expect([
      ...tableLines([
        { fromLine: 1, toLine: 3, hasMarker: true },
        { fromLine: 6, toLine: 7, hasMarker: false },
      ]),
    ]).toEqual([1, 2, 3, 6, 7]);
    expect(tableLines([]).size).toBe(0);
  });
});
