/**
 * Evaluating a whole table: every cell gets a result, formulas see the values of the cells
 * they name, and rows and columns get their totals. A table sees only its own cells.
 */
import { BoundedCache } from "../calc/boundedCache";
import { calcContext, calculatorLoaded, type CalcContext } from "../calc/calculator";
import { evaluateExpression } from "../calc/expression";
import { valueStats } from "../calc/note";
import { scopeName } from "../calc/lines";
import type { CalcEnv, CalcErrorCode, DisplayValue, LineResult, RawValue, ValueStats } from "../calc/types";
import { tableLimits, type TableModel, type TotalsMode } from "./model";
import { isFormula, lostRefMarker, orderedRect, scanRefs, type RefToken } from "./refs";

export interface TableEvaluation {
  /** Per data row, per column. */
  readonly cells: readonly (readonly LineResult[])[];
  /** Raw values per row and column; undefined where a cell has none (text, error, empty). */
  readonly values: readonly (readonly RawValue[])[];
  /** Per data row; empty when the table has no totals column. */
  readonly rowTotals: readonly (ValueStats | null)[];
  /** Per column; empty when the table has no totals row. */
  readonly colTotals: readonly (ValueStats | null)[];
  readonly calc: CalcContext;
}

const isDate = (value: RawValue) => value instanceof Date;
const NOT_CALCULATED: LineResult = Object.freeze({ kind: "text" });

/** What the text of a formula cell tells by itself. */
interface FormulaText {
  readonly body: string;
  readonly tokens: readonly RefToken[];
  readonly lost: boolean;
  /** The formula's own text mentions "cell_": its cells keep their own scope names. */
  readonly ownNames: boolean;
  /** The text to evaluate when every cell it names has a value; set at its first such use. */
  allNamedText?: string;
}

// A table is evaluated anew on every change of it, mostly with the same formula
// texts; reading their references is kept per text. Twice the cells of the
// largest table, so that a full table keeps all of its formulas.
const FORMULA_TEXT_LIMIT = 2 * tableLimits.cols * tableLimits.rows;
const formulaTexts = new BoundedCache<string, FormulaText>(FORMULA_TEXT_LIMIT);

function readFormulaText(text: string): FormulaText {
  let known = formulaTexts.get(text);
  if (known === undefined) {
    const body = text.trim().slice(1).trim();
    known = { body, tokens: scanRefs(body), lost: body.includes(lostRefMarker), ownNames: body.includes("cell_") };
    formulaTexts.set(text, known);
  }
  return known;
}

const orderNames: string[] = [];
/** "cell_a", "cell_b", …: the scope name of the k-th cell a formula names. */
const orderName = (k: number) => (orderNames[k] ??= scopeName("cell", k));

/** What a later evaluation of the same table may start from. */
interface EvaluationBasis {
  readonly model: TableModel;
  readonly env: CalcEnv;
  readonly loaded: boolean;
  readonly results: readonly LineResult[];
  readonly values: readonly RawValue[];
  /** Who reads whom in `model`, once a later evaluation has needed it. */
  graph?: ReadGraph;
}
const bases = new WeakMap<TableEvaluation, EvaluationBasis>();

const cellText = (model: TableModel, r: number, c: number) => model.rows[r]?.[c] ?? "";

/**
 * Who reads whom, as compact lists: the cells that read cell i (a formula naming it, in a
 * range or alone, any case) are readers[counts[i]] … readers[counts[i + 1] - 1].
 */
interface ReadGraph {
  readonly counts: Int32Array;
  readonly readers: Int32Array;
}

function readGraph(texts: readonly string[], rowCount: number, colCount: number): ReadGraph {
  const size = rowCount * colCount;
  const counts = new Int32Array(size + 1);
  const reads: number[][] = new Array(size);
  for (let i = 0; i < size; i++) {
    if (!isFormula(texts[i])) continue;
    const named: number[] = [];
    for (const t of readFormulaText(texts[i]).tokens) {
      const rect = t.second ? orderedRect(t.first, t.second) : orderedRect(t.first, t.first);
      for (let r = Math.max(rect.top, 0); r <= Math.min(rect.bottom, rowCount - 1); r++) {
        for (let c = Math.max(rect.left, 0); c <= Math.min(rect.right, colCount - 1); c++) named.push(r * colCount + c);
      }
    }
    reads[i] = named;
    for (const j of named) counts[j + 1]++;
  }
  for (let i = 0; i < size; i++) counts[i + 1] += counts[i];
  const readers = new Int32Array(counts[size]);
  const fill = counts.slice(0, size);
  for (let i = 0; i < size; i++) for (const j of reads[i] ?? []) readers[fill[j]++] = i;
  return { counts, readers };
}

/**
 * The cells whose results may differ from those of `basis`: the cells whose text changed and,
 * through the references, every cell that reads one of them; with the graph of who reads whom
 * in `model`. Null when the table changed shape.
 */
function cellsToRecompute(
  basis: EvaluationBasis,
  model: TableModel,
  texts: readonly string[],
): { cells: number[]; graph: ReadGraph | undefined } | null {
  const before = basis.model;
  const rowCount = model.rows.length;
  const colCount = model.header.length;
  if (before.rows.length !== rowCount || before.header.length !== colCount) return null;
  const dirty = new Uint8Array(rowCount * colCount);
  const queue: number[] = [];
  // The references change only with the formula texts: an edit of other cells (numbers, words)
  // keeps the graph of the evaluation before.
  let formulaChanged = false;
  for (let r = 0; r < rowCount; r++) {
    if (model.rows[r] === before.rows[r]) continue;
    for (let c = 0; c < colCount; c++) {
      const was = cellText(before, r, c);
      const now = cellText(model, r, c);
      if (now !== was) {
        dirty[r * colCount + c] = 1;
        queue.push(r * colCount + c);
        if (isFormula(was) || isFormula(now)) formulaChanged = true;
      }
    }
  }
  if (queue.length === 0) return { cells: queue, graph: basis.graph };
  const graph = (!formulaChanged && basis.graph) || readGraph(texts, rowCount, colCount);
  const { counts, readers } = graph;
  for (let k = 0; k < queue.length; k++) {
    const cell = queue[k];
    for (let at = counts[cell]; at < counts[cell + 1]; at++) {
      const reader = readers[at];
      if (!dirty[reader]) {
        dirty[reader] = 1;
        queue.push(reader);
      }
    }
  }
  return { cells: queue.sort((a, b) => a - b), graph };
}

/**
 * Evaluates the table. Given the evaluation of an earlier state of the same table (`previous`,
 * same shape, environment and calculator), only the cells whose text changed and those that
 * read them are computed again; the result equals a full evaluation.
 */
export function evaluateTable(model: TableModel, env: CalcEnv, previous?: TableEvaluation): TableEvaluation {
  const calc = calcContext(env);
  // Until the calculator's code has loaded every cell reads as text (the table calculates again then).
  const loaded = calculatorLoaded();
  const rowCount = model.rows.length;
  const colCount = model.header.length;
  const size = rowCount * colCount;
  const texts: string[] = new Array(size);
  const blank = new Uint8Array(size);
  for (let i = 0; i < size; i++) {
    texts[i] = model.rows[Math.floor(i / colCount)]?.[i % colCount] ?? "";
    blank[i] = texts[i].trim() === "" ? 1 : 0;
  }
  const inside = (r: number, c: number) => r >= 0 && c >= 0 && r < rowCount && c < colCount;

  const basis = previous && bases.get(previous);
  const usable = basis !== undefined && basis.env === env && basis.loaded === loaded;
  const changes = usable ? cellsToRecompute(basis, model, texts) : null;
  const recompute = changes?.cells ?? null;

  const results: (LineResult | undefined)[] = recompute ? basis!.results.slice() : new Array(size);
  const values: RawValue[] = recompute ? basis!.values.slice() : new Array(size).fill(undefined);
  if (recompute) {
    for (const i of recompute) {
      results[i] = undefined;
      values[i] = undefined;
    }
  }
  const inProgress = new Uint8Array(size);
  const names: string[] = new Array(size);
  const nameOf = (i: number) => (names[i] ??= scopeName("cell", Math.floor(i / colCount), i % colCount));

  /** Calls visit for each in-table cell of a range, recording a miss for the parts outside. */
  function walkRange(token: RefToken, visit: (i: number) => void, miss: () => void): void {
    const rect = orderedRect(token.first, token.second!);
    if (rect.top < 0) miss();
    for (let r = Math.max(rect.top, 0); r <= Math.min(rect.bottom, rowCount - 1); r++) {
      if (rect.left < 0) miss();
      for (let c = Math.max(rect.left, 0); c <= Math.min(rect.right, colCount - 1); c++) visit(r * colCount + c);
      if (rect.right >= colCount) miss();
    }
    if (rect.bottom >= rowCount) miss();
  }

  /** In-table, non-blank cells to evaluate first, in the order the formula meets them. */
  function dependencies({ tokens, lost }: FormulaText): number[] {
    const deps: number[] = [];
    const need = (i: number) => {
      if (!blank[i]) deps.push(i);
    };
    for (const t of tokens) if (t.second) walkRange(t, need, () => {});
    if (!lost) {
      for (const t of tokens)
        if (!t.second && inside(t.first.row, t.first.col)) need(t.first.row * colCount + t.first.col);
    }
    return deps;
  }

  // The names cells got in the formula being computed: a cell's name is valid
  // while `namedIn` holds that formula's turn.
  const namedIn = new Int32Array(size);
  const namedAs: string[] = new Array(size);
  let formulaTurn = 0;

  function computeFormula(f: FormulaText, cell: number): LineResult {
    if (f.lost) return { kind: "error", code: "deleted-cell" };
    let error: CalcErrorCode | null = null;
    const record = (code: CalcErrorCode) => {
      error ??= code;
    };
    // Some cell the formula names gives no value (or lies outside the table).
    let missing = false;
    const scope: Record<string, RawValue> = {};
    // The cells a formula names get the scope names "cell_a", "cell_b", … in the
    // order the formula meets them, rather than names of their places. A column of
    // formulas filled down then becomes one text ("cell_a*2 + cell_b"), which the
    // calculator rewrites and compiles once instead of once per cell. These names
    // read the same as the names of places through every rewriting step and in
    // mathjs (letters and "_" only), so only a formula whose own text could hold
    // such a name keeps the names of places, and with them its old results.
    const turn = ++formulaTurn;
    let named = 0;
    const scopeNameOf = (i: number): string => {
      if (f.ownNames) return nameOf(i);
      if (namedIn[i] !== turn) {
        namedIn[i] = turn;
        namedAs[i] = orderName(named++);
      }
      return namedAs[i];
    };
    const refer = (i: number): string | null => {
      const result = results[i];
      if (blank[i] || inProgress[i] || result!.kind !== "value" || isDate(values[i])) {
        missing = true;
        if (blank[i]) return null;
        if (inProgress[i]) record("cycle");
        else if (result!.kind === "error") record(result!.code === "cycle" ? "cycle" : "cell-error");
        return null;
      }
      const name = scopeNameOf(i);
      scope[name] = values[i];
      return name;
    };
    const outside = () => {
      missing = true;
      record("no-such-cell");
    };

    /** Refers to every cell the formula names, ranges first; with `build`, returns the text to evaluate. */
    const substitute = (build: boolean): string => {
      const tokens = f.tokens;
      const rangeText: string[] = [];
      for (let k = 0; k < tokens.length; k++) {
        const t = tokens[k];
        if (!t.second) continue;
        let given = "";
        walkRange(
          t,
          (i) => {
            const name = refer(i);
            if (build && name !== null) given = given === "" ? name : given + "; " + name;
          },
          outside,
        );
        rangeText[k] = given === "" ? "0" : given;
      }
      let text = "";
      let at = 0;
      for (let k = 0; k < tokens.length; k++) {
        const t = tokens[k];
        let replacement = rangeText[k];
        if (!t.second) {
          const { row, col } = t.first;
          if (inside(row, col)) replacement = refer(row * colCount + col) ?? "0";
          else {
            outside();
            replacement = "0";
          }
        }
        if (build) text += f.body.slice(at, t.from) + replacement;
        at = t.to;
      }
      return build ? (text + f.body.slice(at)).trim() : "";
    };

    // When every cell it names has a value, a formula's text comes out the same on
    // every evaluation (the names depend only on the order of its references), so
    // it is built once per formula text.
    const known = f.allNamedText;
    let text = substitute(known === undefined);
    if (error !== null) return { kind: "error", code: error };
    if (known === undefined) {
      if (!missing) f.allNamedText = text;
    } else {
      text = missing ? substitute(true) : known;
    }

    const outcome = evaluateExpression(text, scope, calc, true);
    if (outcome.result.kind === "text") return { kind: "error", code: "formula" };
    if (outcome.result.kind === "value") values[cell] = outcome.value;
    return outcome.result;
  }

  function computePlain(text: string, cell: number): LineResult {
    const outcome = evaluateExpression(text.trim(), {}, calc, false);
    if (outcome.result.kind === "value") values[cell] = outcome.value;
    return outcome.result;
  }

  // Depth-first through the references with an explicit stack, so that a long chain of
  // formulas cannot exhaust the call stack. A cell's dependencies are settled (or found in
  // progress, which is a cycle) before it is computed, in the order the formula names them.
  interface Frame {
    cell: number;
    formula: FormulaText | null;
    deps: readonly number[];
    next: number;
  }
  const noDeps: readonly number[] = [];
  function settle(start: number): void {
    if (results[start] !== undefined) return;
    const stack: Frame[] = [];
    const open = (cell: number) => {
      const text = texts[cell];
      inProgress[cell] = 1;
      const formula = isFormula(text) ? readFormulaText(text) : null;
      stack.push({ cell, formula, deps: formula ? dependencies(formula) : noDeps, next: 0 });
    };
    open(start);
    while (stack.length > 0) {
      const frame = stack[stack.length - 1];
      const deps = frame.deps;
      if (frame.next < deps.length) {
        const dep = deps[frame.next++];
        if (results[dep] === undefined && !inProgress[dep]) open(dep);
        continue;
      }
      const text = texts[frame.cell];
      results[frame.cell] = !loaded
        ? NOT_CALCULATED
        : frame.formula
          ? computeFormula(frame.formula, frame.cell)
          : computePlain(text, frame.cell);
      inProgress[frame.cell] = 0;
      stack.pop();
    }
  }

  if (recompute) {
    for (const i of recompute) settle(i);
    // The order cells are settled in decides which cell of a reference cycle finds it; any
    // cycle among the cells computed again is left to a full evaluation.
    const cycle = (r: LineResult | undefined) => r?.kind === "error" && r.code === "cycle";
    if (recompute.some((i) => cycle(results[i]) || cycle(basis!.results[i]))) return evaluateTable(model, env);
  } else {
    for (let i = 0; i < size; i++) settle(i);
  }

  // Rows without a cell computed again keep their arrays (and totals) from before.
  const changedRows = new Uint8Array(rowCount);
  const changedCols = new Uint8Array(colCount);
  if (recompute) {
    for (const i of recompute) {
      changedRows[Math.floor(i / colCount)] = 1;
      changedCols[i % colCount] = 1;
    }
  }
  const kept = (r: number) => recompute !== null && !changedRows[r];
  const rowsOf = <T>(flat: readonly T[], before: readonly (readonly T[])[] | undefined) =>
    Array.from({ length: rowCount }, (_, r) =>
      kept(r) && before ? before[r] : flat.slice(r * colCount, (r + 1) * colCount),
    );
  const valueRows = rowsOf(values, previous?.values);
  const rowTotals =
    model.totalsCol === "none"
      ? []
      : valueRows.map((row, r) =>
          kept(r) && previous!.rowTotals.length === rowCount ? previous!.rowTotals[r] : valueStats(calc, row),
        );
  const colTotals =
    model.totalsRow === "none"
      ? []
      : model.header.map((_, c) =>
          recompute !== null && !changedCols[c] && previous!.colTotals.length === colCount
            ? previous!.colTotals[c]
            : valueStats(
                calc,
                valueRows.map((row) => row[c]),
              ),
        );
  const evaluation: TableEvaluation = {
    cells: rowsOf(results as LineResult[], previous?.cells),
    values: valueRows,
    rowTotals,
    colTotals,
    calc,
  };
  bases.set(evaluation, { model, env, loaded, results: results as LineResult[], values, graph: changes?.graph });
  return evaluation;
}

/** The number a totals cell shows, or null when there is nothing to show. */
export function totalValue(stats: ValueStats | null, mode: TotalsMode): DisplayValue | null {
  if (!stats || mode === "none") return null;
  return mode === "sum" ? stats.sum : stats.average;
}
