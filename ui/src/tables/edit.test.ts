import { describe, expect, it } from "vitest";
import {
  appendTableColumn,
  appendTableRow,
  deleteTableColumn,
  deleteTableRow,
  fillRange,
  insertTableColumn,
  insertTableRow,
} from "./edit";
import type { TableModel } from "./model";

const table = (rows: string[][], over: Partial<TableModel> = {}): TableModel => ({
  header: rows[0].map((_, i) => "h" + i),
  rows,
  totalsRow: "sum",
  totalsCol: "none",
  ...over,
});

describe("rows and columns", () => {
  const base = table([
    ["1", "=SUM(A1:A3)", "x"],
    ["2", "=A2+A3", "=B1"],
    ["3", "=C2", ""],
  ]);

  it.each<[string, (t: TableModel) => TableModel, TableModel]>([
    [
      "insert a row above the first",
      (t) => insertTableRow(t, 0),
      table([
        ["", "", ""],
        ["1", "=SUM(A2:A4)", "x"],
        ["2", "=A3+A4", "=B2"],
        ["3", "=C3", ""],
      ]),
    ],
    ["append a row", appendTableRow, table([...base.rows.map((r) => [...r]), ["", "", ""]])],
    [
      "delete the second row",
      (t) => deleteTableRow(t, 1),
      table([
        ["1", "=SUM(A1:A2)", "x"],
        ["3", "=#ССЫЛКА", ""],
      ]),
    ],
    [
      "insert a column before B",
      (t) => insertTableColumn(t, 1),
      {
        ...base,
        header: ["h0", "", "h1", "h2"],
        rows: [
          ["1", "", "=SUM(A1:A3)", "x"],
          ["2", "", "=A2+A3", "=C1"],
          ["3", "", "=D2", ""],
        ],
      },
    ],
    [
      "append a column",
      appendTableColumn,
      { ...base, header: ["h0", "h1", "h2", ""], rows: base.rows.map((r) => [...r, ""]) },
    ],
    [
      "delete column A",
      (t) => deleteTableColumn(t, 0),
      {
        ...base,
        header: ["h1", "h2"],
        rows: [
          ["=SUM(#ССЫЛКА)", "x"],
          ["=#ССЫЛКА+#ССЫЛКА", "=A1"],
          ["=B2", ""],
        ],
      },
    ],
  ])("%s", (_, change, expected) => {
    const before = JSON.stringify(base);
    expect(change(base)).toEqual(expected);
    expect(JSON.stringify(base)).toBe(before);
  });

  it("keeps widths in step with the columns", () => {
    const wide = table([["1", "2"]], { widths: [200, 300] });
    expect(insertTableColumn(wide, 1).widths).toEqual([200, 0, 300]);
    expect(deleteTableColumn(wide, 0).widths).toEqual([300]);
    expect(insertTableColumn(table([["1"]]), 0).widths).toBeUndefined();
  });

  it("never leaves a table without a row or a column", () => {
    const single = table([["=1", "b"]], { widths: [50, 60] });
    expect(deleteTableRow(single, 0).rows).toEqual([["", ""]]);
    const oneCol = table([["a"], ["=A1"]], { widths: [70] });
    expect(deleteTableColumn(oneCol, 0)).toEqual({ ...oneCol, header: [""], rows: [[""], [""]] });
  });

  it("ignores deleting an index the table does not have", () => {
    expect(deleteTableRow(base, 3)).toBe(base);
    expect(deleteTableColumn(base, -1)).toBe(base);
  });
});

describe("fillRange", () => {
  const col = (cells: string[]) => cells.map((c) => [c, ""]);

  it.each<[string, string[][], Parameters<typeof fillRange>[1], Parameters<typeof fillRange>[2], string[][]]>([
    [
      "one formula down a column",
      col(["=B1*2", "", "", ""]),
      { top: 0, left: 0, bottom: 0, right: 0 },
      { top: 0, left: 0, bottom: 3, right: 0 },
      col(["=B1*2", "=B2*2", "=B3*2", "=B4*2"]),
    ],
    [
      "a pair repeats downwards, plain texts copied as they are",
      col(["a", "=B2", "", "", ""]),
      { top: 0, left: 0, bottom: 1, right: 0 },
      { top: 1, left: 0, bottom: 4, right: 0 },
      col(["a", "=B2", "a", "=B4", "a"]),
    ],
    [
      "upwards: a reference pushed above row 1 is lost",
      col(["", "", "=B2+B3"]),
      { top: 2, left: 0, bottom: 2, right: 0 },
      { top: 0, left: 0, bottom: 2, right: 0 },
      col(["=#ССЫЛКА+B1", "=B1+B2", "=B2+B3"]),
    ],
    [
      "past the last row and column the table grows first",
      [["=A1+1", "x"]],
      { top: 0, left: 0, bottom: 0, right: 1 },
      { top: 0, left: 0, bottom: 1, right: 3 },
      [
        ["=A1+1", "x", "=C1+1", "x"],
        ["=A2+1", "x", "=C2+1", "x"],
      ],
    ],
  ])("%s", (_, rows, source, target, expected) => {
    const filled = fillRange(table(rows), source, target);
    expect(filled.rows).toEqual(expected);
    expect(filled.header).toHaveLength(expected[0].length);
  });
});
