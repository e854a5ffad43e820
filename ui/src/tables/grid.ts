/**
 * What the grid editor decides, as plain functions of the model, the
 * selection and the edit text: clearing, copying and pasting cells, pointing
 * at cells from a formula, the fill target, where function results go, the
 * selection after deletions, border hits and the context menu's selection.
 */
import type { LineResult } from "../calc/types";
import { appendTableColumn, appendTableRow, deleteTableColumn, deleteTableRow } from "./edit";
import type { CellRect, TableModel } from "./model";
import { isFormula, orderedRect, rectRef, type CellPos } from "./refs";

export type { CellPos };

export function clampCell(model: TableModel, cell: CellPos): CellPos {
  return {
    row: Math.max(0, Math.min(model.rows.length - 1, cell.row)),
    col: Math.max(0, Math.min(model.header.length - 1, cell.col)),
  };
}

export function inRect(rect: CellRect, row: number, col: number): boolean {
  return row >= rect.top && row <= rect.bottom && col >= rect.left && col <= rect.right;
}

export function rectOf(anchor: CellPos, focus: CellPos): CellRect {
  return orderedRect(anchor, focus);
}

/** The model with the given cells set; rows and columns are appended first as far as needed. */
export function writeCells(
  model: TableModel,
  cells: readonly { row: number; col: number; text: string }[],
): TableModel {
  let grown = model;
  for (const { row, col } of cells) {
    while (grown.rows.length <= row) grown = appendTableRow(grown);
    while (grown.header.length <= col) grown = appendTableColumn(grown);
  }
  // Rows that no cell changes keep their identity, so a grid can skip drawing them again.
  const rows = grown.rows.slice() as string[][];
  const copied = new Set<number>();
  for (const { row, col, text } of cells) {
    if (!copied.has(row)) {
      rows[row] = rows[row].slice();
      copied.add(row);
    }
    rows[row][col] = text;
  }
  return { ...grown, rows };
}

export function clearCells(model: TableModel, rect: CellRect): TableModel {
  const cells = [];
  for (let r = rect.top; r <= rect.bottom; r++) {
    for (let c = rect.left; c <= rect.right; c++) if (model.rows[r]?.[c]) cells.push({ row: r, col: c, text: "" });
  }
  return cells.length === 0 ? model : writeCells(model, cells);
}

/** Tab-separated text of the cells: a value's copy text, else the raw text. */
export function selectionCopyText(
  model: TableModel,
  results: readonly (readonly LineResult[])[],
  rect: CellRect,
): string {
  const lines: string[] = [];
  for (let r = rect.top; r <= rect.bottom; r++) {
    const pieces: string[] = [];
    for (let c = rect.left; c <= rect.right; c++) {
      const result = results[r]?.[c];
      pieces.push(result?.kind === "value" ? result.copy : (model.rows[r]?.[c] ?? ""));
    }
    lines.push(pieces.join("\t"));
  }
  return lines.join("\n");
}

/**
 * Pasted text as rows of trimmed pieces: CRs dropped, one final line break ignored. No rows
 * when nothing is left: a clipboard without text (an image, HTML alone) pastes nothing.
 */
export function pastedPieces(text: string): string[][] {
  let clean = text.replace(/\r/g, "");
  if (clean.endsWith("\n")) clean = clean.slice(0, -1);
  if (clean === "") return [];
  return clean.split("\n").map((line) => line.split("\t").map((piece) => piece.trim()));
}

/**
 * Pastes from the top-left cell on, growing the table; the focus ends on the last piece.
 * Null when the text holds nothing to paste.
 */
export function pasteCells(model: TableModel, at: CellPos, text: string): { model: TableModel; focus: CellPos } | null {
  const pieces = pastedPieces(text);
  if (pieces.length === 0) return null;
  const cells = pieces.flatMap((line, i) =>
    line.map((piece, j) => ({ row: at.row + i, col: at.col + j, text: piece })),
  );
  const last = pieces.length - 1;
  return {
    model: writeCells(model, cells),
    focus: { row: at.row + last, col: at.col + pieces[last].length - 1 },
  };
}

/** A reference inserted into a formula by pointing at cells. */
export interface PointedRef {
  readonly start: number;
  readonly end: number;
  readonly anchor: CellPos;
}

const OPERATOR_END = /[=+\-*/^(,;:<>&%]$/;

/** Whether a press on a cell inserts a reference into the formula being typed. */
export function canPoint(text: string, caret: number, pointed: PointedRef | null): boolean {
  if (!isFormula(text)) return false;
  if (pointed && caret === pointed.end) return true;
  return OPERATOR_END.test(text.slice(0, caret).trimEnd());
}

/** Puts the reference of anchor..cell at the caret, or in place of the pointed one when the caret ends it. */
export function insertPointedRef(
  text: string,
  caret: number,
  pointed: PointedRef | null,
  anchor: CellPos,
  cell: CellPos,
): { text: string; pointed: PointedRef; caret: number } {
  const ref = rectRef(orderedRect(anchor, cell));
  const replacing = pointed !== null && caret === pointed.end;
  const start = replacing ? pointed.start : caret;
  const end = replacing ? pointed.end : caret;
  const next = text.slice(0, start) + ref + text.slice(end);
  return { text: next, pointed: { start, end: start + ref.length, anchor }, caret: start + ref.length };
}

/** A function call put into the edit text: the whole text when it is no formula. */
export function functionInEdit(text: string, caret: number | null, name: string): { text: string; caret: number } {
  if (!isFormula(text)) return { text: `=${name}()`, caret: name.length + 2 };
  const at = caret ?? text.length;
  return { text: text.slice(0, at) + name + "()" + text.slice(at), caret: at + name.length + 1 };
}

/** The fill target while the fill handle is dragged over `cell`: the axis with the larger distance; rows win a tie. */
export function fillTarget(selection: CellRect, cell: CellPos): CellRect {
  const dr = cell.row > selection.bottom ? cell.row - selection.bottom : Math.max(0, selection.top - cell.row);
  const dc = cell.col > selection.right ? cell.col - selection.right : Math.max(0, selection.left - cell.col);
  if (dr === 0 && dc === 0) return selection;
  if (dr >= dc) {
    return { ...selection, top: Math.min(selection.top, cell.row), bottom: Math.max(selection.bottom, cell.row) };
  }
  return { ...selection, left: Math.min(selection.left, cell.col), right: Math.max(selection.right, cell.col) };
}

const isEmptyCell = (model: TableModel, row: number, col: number) => (model.rows[row]?.[col] ?? "").trim() === "";

/**
 * Function results for a selection of several cells: one per column in the
 * first row below it whose cells are all empty, or for a single row one in
 * the first empty cell to its right.
 */
export function placeFunctionResults(
  model: TableModel,
  selection: CellRect,
  name: string,
): { model: TableModel; anchor: CellPos; focus: CellPos } {
  const cells: { row: number; col: number; text: string }[] = [];
  if (selection.bottom > selection.top) {
    let row = selection.bottom + 1;
    const columns: number[] = [];
    for (let c = selection.left; c <= selection.right; c++) columns.push(c);
    while (!columns.every((c) => isEmptyCell(model, row, c))) row++;
    for (const col of columns) {
      const rect = { top: selection.top, bottom: selection.bottom, left: col, right: col };
      cells.push({ row, col, text: `=${name}(${rectRef(rect)})` });
    }
  } else {
    let col = selection.right + 1;
    while (!isEmptyCell(model, selection.top, col)) col++;
    cells.push({ row: selection.top, col, text: `=${name}(${rectRef(selection)})` });
  }
  const first = cells[0];
  const last = cells[cells.length - 1];
  return {
    model: writeCells(model, cells),
    anchor: { row: first.row, col: first.col },
    focus: { row: last.row, col: last.col },
  };
}

/** Deletes the selection's rows, bottom first; the cell selected afterwards. */
export function deleteSelectedRows(
  model: TableModel,
  selection: CellRect,
  focusCol: number,
): { model: TableModel; cell: CellPos } {
  let next = model;
  for (let r = selection.bottom; r >= selection.top; r--) next = deleteTableRow(next, r);
  const n = selection.bottom - selection.top + 1;
  const row = Math.min(selection.top, Math.max(0, model.rows.length - n - 1));
  return { model: next, cell: clampCell(next, { row, col: focusCol }) };
}

/** Deletes the selection's columns, rightmost first; the cell selected afterwards. */
export function deleteSelectedColumns(
  model: TableModel,
  selection: CellRect,
  focusRow: number,
): { model: TableModel; cell: CellPos } {
  let next = model;
  for (let c = selection.right; c >= selection.left; c--) next = deleteTableColumn(next, c);
  const n = selection.right - selection.left + 1;
  const col = Math.min(selection.left, Math.max(0, model.header.length - n - 1));
  return { model: next, cell: clampCell(next, { row: focusRow, col }) };
}

/** A border between columns or rows where a "+" inserts one; offsets in px within the grid wrapper. */
export interface HoveredBorder {
  readonly kind: "col" | "row";
  readonly index: number;
  readonly at: number;
  readonly start: number;
  readonly length: number;
}

/**
 * Where the borders lie: column edges left to right, row edges top to bottom (undefined for a
 * border that could not be measured), and the table's box.
 */
export interface GridGeometry {
  readonly colEdges: readonly number[];
  readonly rowEdges: readonly (number | undefined)[];
  readonly top: number;
  readonly bottom: number;
  readonly left: number;
  readonly right: number;
}

/** The pointer comes this close to a border to hover it. */
export const BORDER_HIT_PX = 5;

/** The border under the pointer: column borders first (the last one hit), then row borders (the first one hit). */
export function borderHit(geometry: GridGeometry, x: number, y: number): HoveredBorder | null {
  const { colEdges, rowEdges, top, bottom, left, right } = geometry;
  let hit: HoveredBorder | null = null;
  if (y >= top && y <= bottom) {
    colEdges.forEach((edge, index) => {
      if (Math.abs(x - edge) <= BORDER_HIT_PX) hit = { kind: "col", index, at: edge, start: top, length: bottom - top };
    });
  }
  if (hit) return hit;
  if (x < left || x > right) return null;
  const index = rowEdges.findIndex((edge) => edge !== undefined && Math.abs(y - edge) <= BORDER_HIT_PX);
  return index < 0 ? null : { kind: "row", index, at: rowEdges[index]!, start: left, length: right - left };
}

/** What a right click landed on. */
export type MenuTarget =
  | { readonly kind: "cell"; readonly row: number; readonly col: number }
  | { readonly kind: "col"; readonly col: number }
  | { readonly kind: "row"; readonly row: number };

/** The selection the context menu acts on: kept when it covers the clicked thing, else that thing alone. */
export function contextSelection(
  model: TableModel,
  anchor: CellPos,
  focus: CellPos,
  target: MenuTarget,
): { anchor: CellPos; focus: CellPos } {
  const rect = rectOf(anchor, focus);
  const lastRow = model.rows.length - 1;
  const lastCol = model.header.length - 1;
  const keep = { anchor, focus };
  switch (target.kind) {
    case "cell": {
      if (inRect(rect, target.row, target.col)) return keep;
      const cell = { row: target.row, col: target.col };
      return { anchor: cell, focus: cell };
    }
    case "col":
      if (target.col >= rect.left && target.col <= rect.right && rect.top === 0 && rect.bottom === lastRow) return keep;
      return { anchor: { row: 0, col: target.col }, focus: { row: lastRow, col: target.col } };
    case "row":
      if (target.row >= rect.top && target.row <= rect.bottom && rect.left === 0 && rect.right === lastCol) return keep;
      return { anchor: { row: target.row, col: 0 }, focus: { row: target.row, col: lastCol } };
  }
}
