/**
 * Changes to a table's shape and contents that keep its formulas pointing at the same cells.
 * Each returns a new model; none checks the size limits (the callers decide).
 */
import type { CellRect, TableModel } from "./model";
import { isFormula, shiftRefs, shiftRefsForEdit, type Axis } from "./refs";

type Row = readonly string[];

function rewriteAll(rows: readonly Row[], axis: Axis, k: number, delta: 1 | -1): string[][] {
  return rows.map((row) => row.map((cell) => (isFormula(cell) ? shiftRefsForEdit(cell, axis, k, delta) : cell)));
}

function emptyRow(model: TableModel): string[] {
  return model.header.map(() => "");
}

function insertAt<T>(list: readonly T[], k: number, item: T, filler: T): T[] {
  const out = list.slice();
  while (out.length < k) out.push(filler);
  out.splice(k, 0, item);
  return out;
}

function clampIndex(k: number, count: number): number {
  return Math.min(count, Math.max(0, Math.trunc(k)));
}

function isIndex(k: number, count: number): boolean {
  return Number.isInteger(k) && k >= 0 && k < count;
}

export function insertTableRow(model: TableModel, index: number): TableModel {
  const k = clampIndex(index, model.rows.length);
  const rows = rewriteAll(model.rows, "row", k, 1);
  rows.splice(k, 0, emptyRow(model));
  return { ...model, rows };
}

export function appendTableRow(model: TableModel): TableModel {
  return insertTableRow(model, model.rows.length);
}

export function insertTableColumn(model: TableModel, index: number): TableModel {
  const k = clampIndex(index, model.header.length);
  const next: TableModel = {
    ...model,
    header: insertAt(model.header, k, "", ""),
    rows: rewriteAll(model.rows, "col", k, 1).map((row) => insertAt(row, k, "", "")),
  };
  return model.widths ? { ...next, widths: insertAt(model.widths, k, 0, 0) } : next;
}

export function appendTableColumn(model: TableModel): TableModel {
  return insertTableColumn(model, model.header.length);
}

export function deleteTableRow(model: TableModel, index: number): TableModel {
  if (!isIndex(index, model.rows.length)) return model;
  const kept = model.rows.filter((_, r) => r !== index);
  const rows = kept.length > 0 ? rewriteAll(kept, "row", index, -1) : [emptyRow(model)];
  return { ...model, rows };
}

export function deleteTableColumn(model: TableModel, index: number): TableModel {
  if (!isIndex(index, model.header.length)) return model;
  if (model.header.length === 1) {
    return { ...model, header: [""], rows: model.rows.map(() => [""]) };
  }
  const without = <T>(list: readonly T[]) => list.filter((_, c) => c !== index);
  const next: TableModel = {
    ...model,
    header: without(model.header),
    rows: rewriteAll(model.rows.map(without), "col", index, -1),
  };
  return model.widths ? { ...next, widths: without(model.widths) } : next;
}

function wrap(offset: number, size: number): number {
  return ((offset % size) + size) % size;
}

/**
 * Fills the target with the source's repeating pattern, shifting the references of formulas
 * by the distance they travel; the table grows first when the target reaches past its edges.
 */
export function fillRange(model: TableModel, source: CellRect, target: CellRect): TableModel {
  let grown = model;
  while (grown.rows.length <= target.bottom) grown = appendTableRow(grown);
  while (grown.header.length <= target.right) grown = appendTableColumn(grown);

  const height = source.bottom - source.top + 1;
  const width = source.right - source.left + 1;
  if (height < 1 || width < 1) return grown;
  const inSource = (r: number, c: number) =>
    r >= source.top && r <= source.bottom && c >= source.left && c <= source.right;

  const rows = grown.rows.map((row) => row.slice());
  for (let r = Math.max(0, target.top); r <= target.bottom; r++) {
    for (let c = Math.max(0, target.left); c <= target.right; c++) {
      if (inSource(r, c)) continue;
      const sr = source.top + wrap(r - source.top, height);
      const sc = source.left + wrap(c - source.left, width);
      const text = grown.rows[sr]?.[sc] ?? "";
      rows[r][c] = isFormula(text) ? shiftRefs(text, r - sr, c - sc) : text;
    }
  }
  return { ...grown, rows };
}
