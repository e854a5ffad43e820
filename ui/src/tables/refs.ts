/**
 * Spreadsheet references inside cell formulas ("B2", "A1:C3"): reading them, naming them and
 * rewriting them when the table around them changes.
 */
import type { CellRect } from "./model";

export interface CellPos {
  readonly row: number;
  readonly col: number;
}

/** Written in place of a reference whose cell is gone. */
export const lostRefMarker = "#ССЫЛКА";

/** A cell's new place, or null when the cell is lost. */
export type CellMap = (cell: CellPos) => CellPos | null;
/** New ends for a range one of whose ends was lost, or null when the whole range is lost. */
export type RangeMap = (first: CellPos, second: CellPos) => readonly [CellPos, CellPos] | null;

export function columnName(col: number): string {
  let name = "";
  for (let n = col + 1; n > 0; n = Math.floor((n - 1) / 26)) {
    name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
  }
  return name;
}

export function columnIndex(letters: string): number {
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

export function cellRef(cell: CellPos): string {
  return columnName(cell.col) + String(cell.row + 1);
}

export function rectRef(rect: CellRect): string {
  const first = cellRef({ row: rect.top, col: rect.left });
  if (rect.top === rect.bottom && rect.left === rect.right) return first;
  return first + ":" + cellRef({ row: rect.bottom, col: rect.right });
}

export function isFormula(text: string): boolean {
  return text.trimStart().startsWith("=");
}

export interface RefToken {
  /** Offsets of the whole token in the formula text. */
  readonly from: number;
  readonly to: number;
  /** The first (or only) reference, as written. */
  readonly first: CellPos;
  /** The second end of a range; absent for a single reference. */
  readonly second?: CellPos;
  /** Offsets of the two written references, for rewriting their letters in place. */
  readonly firstEnd: number;
  readonly secondStart: number;
}

// One or two Latin letters and digits, not glued to a letter or "_" in front nor to a letter,
// digit or "_" behind; a range is two of them joined by ":". The range is tried first at each
// place, so a range's ends are never seen as single references.
const refPattern = /(?<![\p{L}_])([A-Za-z]{1,2})(\d+)(?::([A-Za-z]{1,2})(\d+))?(?![\p{L}\p{N}_])/gu;

function position(letters: string, digits: string): CellPos {
  return { row: Number(digits) - 1, col: columnIndex(letters) };
}

/** Every range and single reference of a text, in text order. */
export function scanRefs(text: string): RefToken[] {
  const tokens: RefToken[] = [];
  for (const m of text.matchAll(refPattern)) {
    const from = m.index;
    const firstEnd = from + m[1].length + m[2].length;
    tokens.push({
      from,
      to: from + m[0].length,
      first: position(m[1], m[2]),
      second: m[3] === undefined ? undefined : position(m[3], m[4]),
      firstEnd,
      secondStart: firstEnd + 1,
    });
  }
  return tokens;
}

export function orderedRect(a: CellPos, b: CellPos): CellRect {
  return {
    top: Math.min(a.row, b.row),
    left: Math.min(a.col, b.col),
    bottom: Math.max(a.row, b.row),
    right: Math.max(a.col, b.col),
  };
}

export function formulaRects(text: string): CellRect[] {
  if (!isFormula(text)) return [];
  const tokens = scanRefs(text);
  const ranges = tokens.filter((t) => t.second).map((t) => orderedRect(t.first, t.second!));
  const singles = tokens.filter((t) => !t.second).map((t) => orderedRect(t.first, t.first));
  return [...ranges, ...singles];
}

/** Replaces each token by the text the function gives (or keeps it when it gives null). */
function replaceTokens(text: string, tokens: readonly RefToken[], write: (t: RefToken) => string | null): string {
  let out = "";
  let at = 0;
  for (const token of tokens) {
    const replacement = write(token);
    if (replacement === null) continue;
    out += text.slice(at, token.from) + replacement;
    at = token.to;
  }
  return out + text.slice(at);
}

/** Closes the parentheses left open outside double-quoted strings. */
function closeParentheses(text: string): string {
  let open = 0;
  let inString = false;
  for (const ch of text) {
    if (ch === '"') inString = !inString;
    else if (!inString && ch === "(") open++;
    else if (!inString && ch === ")") open = Math.max(0, open - 1);
  }
  return text.trimEnd() + ")".repeat(open);
}

/** The text the grid stores when a cell edit is committed. */
export function commitCellText(text: string): string {
  if (!isFormula(text)) return text;
  const upper = replaceTokens(text, scanRefs(text), (t) => text.slice(t.from, t.to).toUpperCase());
  return closeParentheses(upper);
}

// Rows beyond this cannot be written back exactly; such a reference is left as typed.
const isWritable = (cell: CellPos) => Number.isSafeInteger(cell.row);

export function rewriteRefs(formula: string, mapCell: CellMap, mapRange?: RangeMap): string {
  if (!isFormula(formula)) return formula;
  return replaceTokens(formula, scanRefs(formula), (token) => {
    if (!isWritable(token.first) || (token.second && !isWritable(token.second))) return null;
    if (token.second) {
      const a = mapCell(token.first);
      const b = mapCell(token.second);
      if (a && b) return cellRef(a) + ":" + cellRef(b);
      const ends = mapRange?.(token.first, token.second);
      return ends ? cellRef(ends[0]) + ":" + cellRef(ends[1]) : lostRefMarker;
    }
    // A reference glued to ":" is the end of something that is not a whole range; leave it.
    if (formula[token.from - 1] === ":" || formula[token.to] === ":") return null;
    const moved = mapCell(token.first);
    return moved ? cellRef(moved) : lostRefMarker;
  });
}

export type Axis = "row" | "col";

function along(cell: CellPos, axis: Axis): number {
  return axis === "row" ? cell.row : cell.col;
}

function withCoordinate(cell: CellPos, axis: Axis, x: number): CellPos {
  return axis === "row" ? { row: x, col: cell.col } : { row: cell.row, col: x };
}

/** References after a row or column is inserted (+1) at index k or deleted (-1) there. */
export function shiftRefsForEdit(formula: string, axis: Axis, k: number, delta: 1 | -1): string {
  const mapCell: CellMap = (cell) => {
    const x = along(cell, axis);
    if (x < k) return cell;
    if (delta === 1) return withCoordinate(cell, axis, x + 1);
    return x === k ? null : withCoordinate(cell, axis, x - 1);
  };
  const mapRange: RangeMap = (first, second) => {
    const a = along(first, axis);
    const b = along(second, axis);
    if (a === b) return null;
    // A lost end moves one step toward the other end, so the range shrinks by the deleted
    // line, whichever way round its ends are written.
    const inward = (cell: CellPos, other: number) => {
      const x = along(cell, axis);
      return x !== k ? cell : withCoordinate(cell, axis, x + Math.sign(other - x));
    };
    const ends = [mapCell(inward(first, b)), mapCell(inward(second, a))];
    return ends[0] && ends[1] ? [ends[0], ends[1]] : null;
  };
  return rewriteRefs(formula, mapCell, mapRange);
}

/** Every reference moved by dr rows and dc columns, as when a formula is copied elsewhere. */
export function shiftRefs(formula: string, dr: number, dc: number): string {
  return rewriteRefs(formula, (cell) => {
    const moved = { row: cell.row + dr, col: cell.col + dc };
    return moved.row < 0 || moved.col < 0 ? null : moved;
  });
}
