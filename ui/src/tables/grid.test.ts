import { describe, expect, it } from "vitest";
import { env } from "../calc/testing";
import { evaluateTable } from "./evaluate";
import {
  borderHit,
  canPoint,
  contextSelection,
  deleteSelectedColumns,
  deleteSelectedRows,
  fillTarget,
  functionInEdit,
  insertPointedRef,
  pasteCells,
  placeFunctionResults,
  selectionCopyText,
  type GridGeometry,
  type MenuTarget,
} from "./grid";
import type { CellRect, TableModel } from "./model";

const table = (rows: string[][]): TableModel => ({
  header: rows[0].map(() => ""),
  rows,
  totalsRow: "none",
  totalsCol: "none",
});
const rect = (top: number, left: number, bottom: number, right: number): CellRect => ({ top, left, bottom, right });

describe("copy and paste text", () => {
  it("copies values by their copy text and everything else raw, a formula with an error as its formula", () => {
    const model = table([
      ["a", "b", "c"],
      ["x", "10 € * 1000", "x"],
      ["y", "", "=Q1/0"],
    ]);
    const { cells } = evaluateTable(model, env());
    expect(selectionCopyText(model, cells, rect(1, 1, 2, 2))).toBe("10000\tx\n\t=Q1/0");
  });

  it.each<[string, string, string[][], { row: number; col: number }]>([
    [
      "two lines with a final break",
      "1\t2\r\n3\t4\n",
      [
        ["", "", ""],
        ["", "1", "2"],
        ["", "3", "4"],
      ],
      { row: 2, col: 2 },
    ],
    [
      "growing the table, pieces trimmed",
      " 5 \t=a1 \n6",
      [
        ["", "", ""],
        ["", "5", "=a1"],
        ["", "6", ""],
      ],
      { row: 2, col: 1 },
    ],
    [
      "past the last column",
      "1\t2\t3\t4",
      [
        ["", "", "", "", ""],
        ["", "1", "2", "3", "4"],
      ],
      { row: 1, col: 4 },
    ],
  ])("pastes %s at B2", (_name, text, rows, focus) => {
    const pasted = pasteCells(
      table([
        ["", ""],
        ["", ""],
      ]),
      { row: 1, col: 1 },
      text,
    );
    expect(pasted?.model.rows).toEqual(rows);
    expect(pasted?.model.header.length).toBe(rows[0].length);
    expect(pasted?.focus).toEqual(focus);
  });

  it.each(["", "\r\n", "\n"])("pastes nothing for %j, what a clipboard without text gives", (text) => {
    expect(pasteCells(table([["", "20"]]), { row: 0, col: 1 }, text)).toBeNull();
  });
});

describe("pointing at cells from a formula", () => {
  it.each<[string, number, boolean]>([
    ["=A1+", 4, true],
    ["=SUM(", 5, true],
    ["=A1 + ", 6, true],
    ["=SUM(A1;", 8, true],
    ["=A1", 3, false],
    ["abc+", 4, false],
    ["=A1+B", 5, false],
    ["  =", 3, true],
  ])("%j with the caret at %i: %s", (text, caret, expected) => {
    expect(canPoint(text, caret, null)).toBe(expected);
  });

  it("a click inserts, a drag widens, another click replaces, an operator lets a new one in", () => {
    let step = insertPointedRef("=A1+", 4, null, { row: 1, col: 2 }, { row: 1, col: 2 });
    expect(step.text).toBe("=A1+C2");
    expect(canPoint(step.text, step.caret, step.pointed)).toBe(true);
    step = insertPointedRef(step.text, step.caret, step.pointed, step.pointed.anchor, { row: 3, col: 3 });
    expect(step.text).toBe("=A1+C2:D4");
    step = insertPointedRef(step.text, step.caret, step.pointed, { row: 0, col: 1 }, { row: 0, col: 1 });
    expect(step.text).toBe("=A1+B1");
    expect(canPoint(step.text + "*", step.caret + 1, step.pointed)).toBe(true);
    step = insertPointedRef(step.text + "*", step.caret + 1, step.pointed, { row: 4, col: 0 }, { row: 4, col: 0 });
    expect(step.text).toBe("=A1+B1*A5");
  });
});

describe("functions in the edit text", () => {
  it.each<[string, number | null, string, number]>([
    ["abc", 3, "=SUM()", 5],
    ["=A1+", 4, "=A1+SUM()", 8],
    ["=A1+", null, "=A1+SUM()", 8],
    ["=(1)", 2, "=(SUM()1)", 6],
  ])("%j, caret %s", (text, caret, result, newCaret) => {
    expect(functionInEdit(text, caret, "SUM")).toEqual({ text: result, caret: newCaret });
  });
});

describe("fill target", () => {
  const selection = rect(1, 1, 2, 2);
  it.each<[string, { row: number; col: number }, CellRect]>([
    ["inside", { row: 2, col: 1 }, selection],
    ["below", { row: 5, col: 2 }, rect(1, 1, 5, 2)],
    ["above", { row: 0, col: 1 }, rect(0, 1, 2, 2)],
    ["right", { row: 1, col: 6 }, rect(1, 1, 2, 6)],
    ["diagonal, more rows", { row: 6, col: 4 }, rect(1, 1, 6, 2)],
    ["diagonal, more columns", { row: 3, col: 5 }, rect(1, 1, 2, 5)],
    ["diagonal tie: rows win", { row: 4, col: 4 }, rect(1, 1, 4, 2)],
  ])("%s", (_name, cell, target) => {
    expect(fillTarget(selection, cell)).toEqual(target);
  });
});

describe("function results for a selection", () => {
  it("puts one formula per column into the first row below whose cells are all empty", () => {
    const model = table([
      ["", "1", "2"],
      ["", "3", "4"],
      ["", "5", "6"],
      ["", "", "x"],
    ]);
    const placed = placeFunctionResults(model, rect(0, 1, 2, 2), "SUM");
    expect(placed.model.rows.length).toBe(5);
    expect(placed.model.rows[4]).toEqual(["", "=SUM(B1:B3)", "=SUM(C1:C3)"]);
    expect(placed.model.rows[3]).toEqual(["", "", "x"]);
    expect([placed.anchor, placed.focus]).toEqual([
      { row: 4, col: 1 },
      { row: 4, col: 2 },
    ]);
  });

  it("uses an empty row right below, and for one row the first empty cell to the right, adding a column", () => {
    const model = table([
      ["1", "2", " "],
      ["", "", ""],
    ]);
    expect(placeFunctionResults(model, rect(0, 0, 0, 1), "СУММ").model.rows[0][2]).toBe("=СУММ(A1:B1)");
    const full = table([["1", "2", "3"]]);
    const placed = placeFunctionResults(full, rect(0, 0, 0, 2), "SUM");
    expect(placed.model.rows[0]).toEqual(["1", "2", "3", "=SUM(A1:C1)"]);
    expect(placed.model.header.length).toBe(4);
    expect(placed.focus).toEqual({ row: 0, col: 3 });
  });
});

describe("selection after deletions", () => {
  const model = table([
    ["1", "2", "3"],
    ["4", "5", "6"],
    ["7", "8", "9"],
    ["=A2", "", ""],
  ]);
  it.each<[string, CellRect, number, number]>([
    ["a middle row", rect(1, 0, 1, 2), 3, 1],
    ["the last two rows", rect(2, 1, 3, 1), 2, 1],
    ["every row", rect(0, 0, 3, 0), 1, 0],
  ])("rows: %s", (_name, selection, rowsLeft, row) => {
    const result = deleteSelectedRows(model, selection, 2);
    expect(result.model.rows.length).toBe(rowsLeft);
    expect(result.cell).toEqual({ row, col: 2 });
  });

  it("rows: a reference to a deleted row becomes the lost-reference marker", () => {
    expect(deleteSelectedRows(model, rect(1, 0, 1, 0), 0).model.rows[2][0]).toBe("=#ССЫЛКА");
  });

  it.each<[string, CellRect, number, number]>([
    ["the last column", rect(0, 2, 0, 2), 2, 1],
    ["every column", rect(0, 0, 0, 2), 1, 0],
    ["the first column", rect(0, 0, 0, 0), 2, 0],
  ])("columns: %s", (_name, selection, colsLeft, col) => {
    const result = deleteSelectedColumns(model, selection, 3);
    expect(result.model.header.length).toBe(colsLeft);
    expect(result.cell).toEqual({ row: 3, col });
  });
});

describe("border hits", () => {
  // Three columns 100 px wide from x 56, rows 28 px high from y 30 (header above it at y 2).
  const geometry: GridGeometry = {
    colEdges: [56, 156, 256, 356],
    rowEdges: [30, 58, 86],
    top: 2,
    bottom: 86,
    left: 0,
    right: 356,
  };
  it.each<[string, number, number, ReturnType<typeof borderHit>]>([
    ["a column border", 158, 40, { kind: "col", index: 1, at: 156, start: 2, length: 84 }],
    ["the right edge", 361, 70, { kind: "col", index: 3, at: 356, start: 2, length: 84 }],
    ["a column border beats a row border", 155, 57, { kind: "col", index: 1, at: 156, start: 2, length: 84 }],
    ["the top of the first data row", 100, 33, { kind: "row", index: 0, at: 30, start: 0, length: 356 }],
    ["the bottom edge", 200, 84, { kind: "row", index: 2, at: 86, start: 0, length: 356 }],
    ["nothing near", 100, 44, null],
    ["a column border below the table", 156, 95, null],
    ["a row edge left of the table", -6, 58, null],
  ])("%s", (_name, x, y, hit) => {
    expect(borderHit(geometry, x, y)).toEqual(hit);
  });

  it("skips row borders that could not be measured (rows not drawn)", () => {
    const sparse: GridGeometry = { ...geometry, rowEdges: [undefined, 58, undefined] };
    expect(borderHit(sparse, 100, 31)).toBeNull();
    expect(borderHit(sparse, 100, 57)?.index).toBe(1);
  });

  it("takes the last column border and the first row border when several are near", () => {
    const tight: GridGeometry = { colEdges: [0, 4, 8], rowEdges: [0, 4, 8], top: 0, bottom: 8, left: 0, right: 8 };
    expect(borderHit(tight, 4, 20)).toBeNull();
    expect(borderHit(tight, 4, 4)?.index).toBe(2);
    expect(borderHit({ ...tight, colEdges: [] }, 4, 4)?.index).toBe(0);
  });
});

describe("the context menu's selection", () => {
  const model = table([
    ["", "", ""],
    ["", "", ""],
    ["", "", ""],
  ]);
  const cell = (row: number, col: number) => ({ row, col });
  it.each<[string, [number, number, number, number], MenuTarget, [number, number, number, number]]>([
    ["a cell inside the range keeps it", [0, 0, 1, 1], { kind: "cell", row: 1, col: 0 }, [0, 0, 1, 1]],
    ["a cell outside is selected alone", [0, 0, 1, 1], { kind: "cell", row: 2, col: 2 }, [2, 2, 2, 2]],
    ["a column head within whole columns keeps them", [0, 0, 2, 1], { kind: "col", col: 1 }, [0, 0, 2, 1]],
    ["a column head over a partial range takes its column", [0, 0, 1, 1], { kind: "col", col: 1 }, [0, 1, 2, 1]],
    ["a row head within whole rows keeps them", [1, 0, 2, 2], { kind: "row", row: 2 }, [1, 0, 2, 2]],
    ["a row head outside takes its row", [1, 0, 2, 2], { kind: "row", row: 0 }, [0, 0, 0, 2]],
  ])("%s", (_name, [ar, ac, fr, fc], target, [er, ec, gr, gc]) => {
    expect(contextSelection(model, cell(ar, ac), cell(fr, fc), target)).toEqual({
      anchor: cell(er, ec),
      focus: cell(gr, gc),
    });
  });
});
