/**
 * A table as the rest of the app sees it, and its stored form inside a note: a settings
 * comment line followed by a GFM table. Every function here is pure and returns new values.
 */

export type TotalsMode = "sum" | "avg" | "none";

export interface TableModel {
  /** Column titles; its length is the column count. */
  readonly header: readonly string[];
  /** Raw cell texts of the data rows, as typed (a leading "=" makes a formula). */
  readonly rows: readonly (readonly string[])[];
  readonly totalsRow: TotalsMode;
  readonly totalsCol: TotalsMode;
  /** Column widths in px by column index; 0 or a missing entry means the default width. */
  readonly widths?: readonly number[];
}

/** A rectangle of data cells, 0-based and inclusive on every side ("A1" is all zeros). */
export interface CellRect {
  readonly top: number;
  readonly left: number;
  readonly bottom: number;
  readonly right: number;
}

export interface TableSize {
  readonly cols: number;
  /** Number of data rows. */
  readonly rows: number;
}

export const defaultColumnWidth = 120;
export const minColumnWidth = 40;
export const maxColumnWidth = 800;
export const tableLimits: TableSize = { cols: 26, rows: 200 };
export const defaultTableSize: TableSize = { cols: 3, rows: 3 };

// "<!--", the tag, the attributes (anything but ">", as few as possible), "-->", then only
// blanks up to the end of the line; the line break belongs to the marker. Blanks in front are
// allowed because finding tables in a note allows them: a block found with an indented
// marker must not lose its settings when it is read and written back.
const markerAtStart = /^[ \t]*<!--\s*quillet:table([^>]*?)\s*-->[ \t]*(?:\n|$)/;
const attributePair = /([\p{L}\p{Nd}_-]+)=([\p{L}\p{Nd}_,]+)/gu;
const delimiterCell = /^:?-+:?$/;

/** Cells of one row line: outer pipes dropped, "\|" read as a literal pipe, every cell trimmed. */
export function splitRowCells(line: string): string[] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|") && !text.endsWith("\\|")) text = text.slice(0, -1);
  const cells: string[] = [];
  let cell = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === "\\" && text[i + 1] === "|") {
      cell += "|";
      i++;
    } else if (ch === "|") {
      cells.push(cell.trim());
      cell = "";
    } else {
      cell += ch;
    }
  }
  cells.push(cell.trim());
  return cells;
}

function isRowLine(line: string): boolean {
  return line.trimStart().startsWith("|");
}

function isDelimiterRow(cells: readonly string[]): boolean {
  return cells.every((cell) => delimiterCell.test(cell));
}

function readTotals(value: string | undefined): TotalsMode {
  return value === "sum" || value === "avg" ? value : "none";
}

export function parseTable(text: string): TableModel {
  const attributes = new Map<string, string>();
  let body = text;
  const marker = markerAtStart.exec(text);
  if (marker) {
    for (const pair of marker[1].matchAll(attributePair)) attributes.set(pair[1], pair[2]);
    body = text.slice(marker[0].length);
  }

  const found = body.split("\n").filter(isRowLine).map(splitRowCells);
  // Only the row right after the header is the delimiter row. A data row whose cells are all
  // dash runs ("-" placeholders) is written by this app like any other row and must survive
  // the next read.
  if (found.length > 1 && isDelimiterRow(found[1])) found.splice(1, 1);

  const header = found.length > 0 ? found[0] : [""];
  const dataRows = found.slice(1);
  const colCount = dataRows.reduce((n, row) => Math.max(n, row.length), Math.max(1, header.length));
  const pad = (cells: string[]) => [...cells, ...new Array<string>(colCount - cells.length).fill("")];
  const rows = dataRows.length > 0 ? dataRows.map(pad) : [new Array<string>(colCount).fill("")];

  const model: TableModel = {
    header: pad(header),
    rows,
    totalsRow: readTotals(attributes.get("totals-row")),
    totalsCol: readTotals(attributes.get("totals-col")),
  };
  const widths = attributes.get("widths");
  if (widths === undefined) return model;
  return {
    ...model,
    widths: widths.split(",").map((piece) => {
      const n = piece === "" ? 0 : Number(piece);
      return Number.isFinite(n) ? n : 0;
    }),
  };
}

function escapeCell(text: string): string {
  // A line break inside a cell would split the row; a lone CR turns into one when the
  // note's line ends are normalised, so it goes the same way.
  return text.replace(/\r\n|\r|\n/g, " ").replace(/\|/g, "\\|");
}

// A grid writes its table back after every change, mostly with all rows but one the same
// arrays as before (rows are never changed in place): their lines are kept per row.
const rowLines = new WeakMap<readonly string[], string>();

function rowLine(cells: readonly string[]): string {
  let line = rowLines.get(cells);
  if (line === undefined) {
    line = "| " + cells.map(escapeCell).join(" | ") + " |";
    rowLines.set(cells, line);
  }
  return line;
}

function markerLine(model: TableModel): string {
  const widths = model.header.map((_, i) => {
    const w = Math.round(model.widths?.[i] ?? 0);
    return Number.isFinite(w) ? w : 0;
  });
  const widthsAttr = widths.some((w) => w > 0) ? " widths=" + widths.join(",") : "";
  return `<!-- quillet:table totals-row=${model.totalsRow} totals-col=${model.totalsCol}${widthsAttr} -->`;
}

export function serializeTableEmbedded(model: TableModel): string {
  return [
    markerLine(model),
    rowLine(model.header),
    rowLine(model.header.map(() => "---")),
    ...model.rows.map(rowLine),
  ].join("\n");
}

export function serializeTable(model: TableModel): string {
  return serializeTableEmbedded(model) + "\n";
}

export function columnWidth(model: TableModel, col: number): number {
  const w = model.widths?.[col];
  return w ? w : defaultColumnWidth;
}

export function setColumnWidth(model: TableModel, col: number, width: number): TableModel {
  const widths = model.header.map((_, i) => model.widths?.[i] ?? 0);
  const clamped = Math.min(maxColumnWidth, Math.max(minColumnWidth, width));
  widths[col] = Number.isFinite(clamped) ? Math.round(clamped) : 0;
  return { ...model, widths };
}

function clampCount(n: number, max: number): number {
  const value = Number.isFinite(n) ? Math.round(n) : 1;
  return Math.min(max, Math.max(1, value));
}

export function clampTableSize(size: TableSize): TableSize {
  return { cols: clampCount(size.cols, tableLimits.cols), rows: clampCount(size.rows, tableLimits.rows) };
}

export function newTableText(size: TableSize = defaultTableSize): string {
  const { cols, rows } = clampTableSize(size);
  const empty = () => new Array<string>(cols).fill("");
  return serializeTableEmbedded({
    header: empty(),
    rows: Array.from({ length: rows }, empty),
    totalsRow: "sum",
    totalsCol: "none",
  });
}
