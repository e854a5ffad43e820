import { describe, expect, it } from "vitest";
import {
  clampTableSize,
  columnWidth,
  newTableText,
  parseTable,
  serializeTable,
  serializeTableEmbedded,
  setColumnWidth,
  type TableModel,
} from "./model";
import { findTables } from "./find";
import { tableInsertion } from "./insertion";

const model = (over: Partial<TableModel>): TableModel => ({
  header: ["a", "b"],
  rows: [["1", "2"]],
  totalsRow: "none",
  totalsCol: "none",
  ...over,
});

describe("parseTable", () => {
  it("reads a lone header line as a table with one empty row and no settings", () => {
    expect(parseTable("| a | b |")).toEqual({
      header: ["a", "b"],
      rows: [["", ""]],
      totalsRow: "none",
      totalsCol: "none",
    });
  });

  it("reads the marker's attributes in any order, ignoring unknown ones and bad values", () => {
    const text =
      "<!--quillet:table   widths=abc,150,,7 foo=bar totals-col=avg totals-row=sum totals-row=max-->  \n" +
      "| a | b |\n| :-- | --: |\n| 1 | 2 |";
    const t = parseTable(text);
    expect(t.totalsRow).toBe("none"); // the later pair wins, and "max" is no mode
    expect(t.totalsCol).toBe("avg");
    expect(t.widths).toEqual([0, 150, 0, 7]);
    expect(t.rows).toEqual([["1", "2"]]);
  });

  it("takes a marker only on the first line and alone on it (blanks in front allowed)", () => {
    expect(parseTable("x\n<!-- quillet:table totals-row=sum -->\n| a |\n| --- |").totalsRow).toBe("none");
    expect(parseTable("<!-- quillet:table totals-row=sum --> x\n| a |\n| --- |").totalsRow).toBe("none");
    expect(parseTable(" \t<!-- quillet:table totals-row=sum -->\n| a |\n| --- |").totalsRow).toBe("sum");
  });

  it("pads ragged rows to the widest row and skips prose between rows", () => {
    const t = parseTable("| a | b | c |\n|---|---|---|\n| 1 | 2 |\nsome prose\n\n| 1 | 2 | 3 | 4 |\n  | x | y | z |");
    expect(t.header).toEqual(["a", "b", "c", ""]);
    expect(t.rows).toEqual([
      ["1", "2", "", ""],
      ["1", "2", "3", "4"],
      ["x", "y", "z", ""],
    ]);
  });

  it.each([
    ["| x \\| y | z |", ["x | y", "z"]],
    ["| a\\b | c\\\\|d |", ["a\\b", "c\\|d"]],
    ["| a | b\\|", ["a", "b|"]],
    ["|a|", ["a"]],
    ["|", [""]],
  ])("splits %s into cells", (line, cells) => {
    expect(parseTable(line).header).toEqual(cells);
  });

  it("keeps data rows of dash runs: only the row after the header is the delimiter", () => {
    const t = parseTable("| a | b |\n| --- | :-: |\n| - | --- |\n| 1 | 2 |\n| :--: | - |");
    expect(t.rows).toEqual([
      ["-", "---"],
      ["1", "2"],
      [":--:", "-"],
    ]);
  });
});

describe("stored form round trip", () => {
  it.each<[string, TableModel]>([
    ["plain", model({})],
    ["both totals", model({ totalsRow: "avg", totalsCol: "sum" })],
    ["escaped pipes and backslashes", model({ header: ["a|b", "c\\"], rows: [["\\|", "x | y"]] })],
    [
      "dash placeholders",
      model({
        rows: [
          ["-", "-"],
          ["---", ":-:"],
          ["1", "2"],
        ],
      }),
    ],
    ["dash first row only", model({ rows: [["--", "-"]] })],
    ["widths", model({ widths: [0, 180] })],
    ["formulas", model({ rows: [["=SUM(A1:A3)", '=ЕСЛИ(A1>0; "a|b"; 0)']] })],
    [
      "empty cells",
      model({
        header: ["", ""],
        rows: [
          ["", ""],
          ["", ""],
        ],
      }),
    ],
  ])("%s", (_, original) => {
    expect(parseTable(serializeTable(original))).toEqual(original);
    const lines = ["before", ...serializeTableEmbedded(original).split("\n"), "after"];
    const blocks = findTables(lines);
    expect(blocks).toEqual([{ fromLine: 1, toLine: lines.length - 2, hasMarker: true }]);
    expect(parseTable(lines.slice(1, -1).join("\n"))).toEqual(original);
  });

  it("normalises what cannot be stored: line breaks, outer blanks, fractional and empty widths", () => {
    const original = model({ rows: [["two\nlines", "  padded  "]], widths: [99.6, 0] });
    expect(parseTable(serializeTable(original))).toEqual(model({ rows: [["two lines", "padded"]], widths: [100, 0] }));
    const noWidths = parseTable(serializeTable(model({ widths: [0.2, 0] })));
    expect(noWidths.widths).toBeUndefined();
  });

  it("writes each edit of a table written before: kept rows as they were, changed rows anew", () => {
    const first = model({
      rows: [
        ["1", "a"],
        ["2", "b"],
        ["3", "c"],
      ],
    });
    serializeTableEmbedded(first);
    const rows = first.rows.slice();
    rows[1] = ["2", "b|x"];
    const edited = { ...first, rows };
    expect(serializeTableEmbedded(edited)).toBe(serializeTableEmbedded(parseTable(serializeTable(edited))));
    expect(serializeTableEmbedded(edited).split("\n")[4]).toBe("| 2 | b\\|x |");
  });

  it("writes the marker, header, delimiter and rows, one per line", () => {
    const t = model({ header: ["x", "y", "z"], rows: [["1", "a|b"]], totalsRow: "sum", widths: [0, 180] });
    expect(serializeTable(t)).toBe(
      "<!-- quillet:table totals-row=sum totals-col=none widths=0,180,0 -->\n" +
        "| x | y | z |\n| --- | --- | --- |\n| 1 | a\\|b |\n",
    );
  });
});

describe("widths and sizes", () => {
  it.each([
    [20, 40],
    [1000, 800],
    [99.6, 100],
    [150, 150],
  ])("setColumnWidth(%s) stores %s", (width, stored) => {
    const t = setColumnWidth(model({ header: ["a", "b", "c"] }), 1, width);
    expect(t.widths).toEqual([0, stored, 0]);
    expect(columnWidth(t, 1)).toBe(stored);
    expect(columnWidth(t, 0)).toBe(120);
  });

  it("keeps the other widths and leaves the old model alone", () => {
    const before = model({ widths: [200] });
    const after = setColumnWidth(before, 1, 300);
    expect(after.widths).toEqual([200, 300]);
    expect(before.widths).toEqual([200]);
  });

  it.each([
    [
      { cols: 30, rows: 0 },
      { cols: 26, rows: 1 },
    ],
    [
      { cols: 2.5, rows: NaN },
      { cols: 3, rows: 1 },
    ],
    [
      { cols: -Infinity, rows: 500 },
      { cols: 1, rows: 200 },
    ],
    [
      { cols: 4, rows: 7 },
      { cols: 4, rows: 7 },
    ],
  ])("clampTableSize(%o) is %o", (size, clamped) => {
    expect(clampTableSize(size)).toEqual(clamped);
  });

  it("writes a new default table as six lines without a final line feed", () => {
    expect(newTableText()).toBe(
      "<!-- quillet:table totals-row=sum totals-col=none -->\n|  |  |  |\n| --- | --- | --- |\n|  |  |  |\n|  |  |  |\n|  |  |  |",
    );
    expect(parseTable(newTableText({ cols: 40, rows: 2 })).header).toHaveLength(26);
  });
});

describe("tableInsertion", () => {
  const table = newTableText();
  it.each([
    ["empty line, nothing after", "abc\n\n", 4, 4, { from: 4, insert: table + "\n" }, 4 + table.length + 1],
    ["blank start, text after", "  def", 2, 2, { from: 0, insert: table + "\n\n" }, table.length + 1],
    ["inside a line", "abcdef", 3, 3, { from: 3, insert: "\n" + table + "\n\n" }, 3 + table.length + 2],
    [
      "selection to the line end",
      "abc xyz\nnext",
      4,
      7,
      { from: 4, insert: "\n" + table + "\n" },
      4 + table.length + 2,
    ],
    ["at the very start", "\nabc", 0, 0, { from: 0, insert: table + "\n" }, table.length + 1],
  ])("%s", (_, text, from, to, change, cursor) => {
    const got = tableInsertion(text, from, to);
    expect(got).toEqual({ ...change, to, cursor });
    const after = text.slice(0, got.from) + got.insert + text.slice(got.to);
    // The table stands on lines of its own in the new text.
    const lines = after.split("\n");
    expect(lines).toContain("<!-- quillet:table totals-row=sum totals-col=none -->");
  });

  it("puts the cursor on the empty line above the rest of the line", () => {
    const text = "abcdef";
    const got = tableInsertion(text, 3, 3);
    const after = text.slice(0, got.from) + got.insert + text.slice(got.to);
    expect(after.slice(got.cursor)).toBe("\ndef");
    expect(after[got.cursor - 1]).toBe("\n");
  });
});
