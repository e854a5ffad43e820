/**
 * Evaluation of a whole note: every line gets its result, references between
 * lines are followed on demand (up or down the note), aggregate words add up
 * their lines, and cycles are caught. Also the small consumers of an
 * evaluation: the note's total and the statistics of selected values.
 */
import { isFenceLine, scanTables, tableLines, type TableBlock } from "../tables/find";
import { BoundedCache } from "./boundedCache";
import { calcContext, calculatorLoaded, type CalcContext } from "./calculator";
import { lineCurrency, linesMentionForeignCurrency, type LineCurrency } from "./currency";
import { formatValue } from "./display";
import { evaluateExpression } from "./expression";
import {
  aggregatesIn,
  parseLine,
  replaceAggregateWords,
  replaceRefTokens,
  scopeName,
  tableLineModel,
  type AggregateName,
  type CalcLine,
} from "./lines";
import type {
  CalcEnv,
  CalcErrorCode,
  DisplayValue,
  ExpressionCache,
  ExpressionOutcome,
  LineResult,
  RawValue,
  ValueStats,
} from "./types";

export type NoteEvaluation = {
  lines: CalcLine[];
  results: LineResult[];
  /** Set only where the result is a value. */
  values: (RawValue | undefined)[];
  /** For every id, the index of the first line carrying it. */
  lineById: Map<number, number>;
  calc: CalcContext;
  /** The note mentions a currency other than EUR. */
  foreignCurrency: boolean;
  tables: TableBlock[];
};

/**
 * The cache is emptied when an evaluation starts with more entries than this:
 * twice the lines of the longest note that is evaluated, so such a note's lines
 * stay cached from one keystroke to the next.
 */
export const EXPRESSION_CACHE_LIMIT = 40_000;

const errorOutcome = (code: CalcErrorCode): ExpressionOutcome => ({ result: { kind: "error", code } });
const CYCLE = errorOutcome("cycle");
const TEXT_RESULT: LineResult = Object.freeze({ kind: "text" });
const TABLE_LINE: ExpressionOutcome = { result: TEXT_RESULT };

const isDate = (v: RawValue) => v instanceof Date;

/** The line's expression uses `sum` or `avg`, which take the block above it. */
export function usesBlockAggregate(line: CalcLine): boolean {
  const found = aggregatesIn(line.expr);
  return found.includes("sum") || found.includes("avg");
}

/** An empty line, a heading or a table line ends the block that `sum` and `avg` take. */
export function isBlockBoundary(line: CalcLine, isTableLine: boolean): boolean {
  const body = line.body.trim();
  return isTableLine || body === "" || body.startsWith("#");
}

/** The line adds to the note's `total`: no variable and no aggregate word. */
export function countsTowardTotal(line: CalcLine): boolean {
  return !line.isVar && aggregatesIn(line.expr).length === 0;
}

/**
 * A number and an amount, or amounts of different kinds. The calculator refuses
 * these too, but only after building an error message that writes out both
 * operands, and a block that mixes numbers and amounts meets it on every keystroke.
 */
function plainlyMismatched(math: CalcContext["math"], a: RawValue, b: RawValue): boolean {
  if (math.isUnit(a)) return typeof b === "number" || (math.isUnit(b) && !a.equalBase(b));
  return typeof a === "number" && math.isUnit(b);
}

/** The values added in order with the calculator's `add`; 0 for none; null when an addition fails. */
export function sumValues(calc: CalcContext, values: readonly RawValue[]): RawValue | null {
  if (values.length === 0) return 0;
  const math = calc.math;
  try {
    let sum = values[0];
    for (let i = 1; i < values.length; i++) {
      const next = values[i];
      if (typeof sum === "number" && typeof next === "number") {
        sum += next;
        continue;
      }
      if (plainlyMismatched(math, sum, next)) return null;
      sum = math.add(sum as never, next as never);
    }
    return sum;
  } catch {
    return null;
  }
}

/** Count, sum and average of the values; dates and absent values are left out. */
export function valueStats(calc: CalcContext, values: readonly (RawValue | undefined)[]): ValueStats | null {
  const counted = values.filter((v) => v !== undefined && v !== null && !isDate(v));
  if (counted.length === 0) return null;
  const sum = sumValues(calc, counted);
  if (sum === null) return { count: counted.length, sum: null, average: null };
  try {
    const average = calc.math.divide(sum as never, counted.length) as RawValue;
    return { count: counted.length, sum: formatValue(calc, sum), average: formatValue(calc, average) };
  } catch {
    return { count: counted.length, sum: null, average: null };
  }
}

// A line's computation asks for other lines' outcomes by yielding their index;
// the driver answers each request (an outcome already known is read directly:
// \`total\` in a long note would otherwise resume its generator once per line). Keeping the pending computations on an
// explicit stack instead of the call stack lets a chain of thousands of
// references evaluate in the same depth-first order without overflowing.
type LineTask = Generator<number, ExpressionOutcome, ExpressionOutcome>;

class NoteEvaluator {
  readonly outcomes: (ExpressionOutcome | undefined)[];
  /** A line asked for one whose computation was under way: outcomes in a cycle follow the order lines were computed in. */
  cyclic = false;
  private readonly inProgress: Uint8Array;

  constructor(
    readonly lines: readonly CalcLine[],
    private readonly entries: readonly LineEntry[],
    private readonly isTable: ReadonlySet<number>,
    readonly lineById: Map<number, number>,
    private readonly calc: CalcContext,
    private readonly cache: ExpressionCache | undefined,
    private readonly memo: DependentMemo,
    private readonly earlierOutcome: (k: number) => ExpressionOutcome | undefined = () => undefined,
    // Outcomes known before the evaluation starts; the lines left undefined are computed.
    known?: (ExpressionOutcome | undefined)[],
  ) {
    this.outcomes = known ?? new Array(entries.length);
    this.inProgress = new Uint8Array(entries.length);
  }

  /** The outcome of line k; every line is computed at most once. */
  resultOf(k: number): ExpressionOutcome {
    const known = this.outcomes[k];
    if (known) return known;
    const plain = this.plainOutcome(k);
    if (plain) return (this.outcomes[k] = plain);

    const stack: { line: number; task: LineTask }[] = [{ line: k, task: this.dependentLine(k) }];
    this.inProgress[k] = 1;
    let answer: ExpressionOutcome | undefined;
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const step = top.task.next(answer as ExpressionOutcome);
      answer = undefined;
      if (step.done) {
        this.inProgress[top.line] = 0;
        this.outcomes[top.line] = step.value;
        answer = step.value;
        stack.pop();
        continue;
      }
      const asked = step.value;
      const done = this.outcomes[asked];
      if (done) {
        answer = done;
      } else if (this.inProgress[asked]) {
        // Not remembered for the asked line: its own result is decided when it finishes.
        this.cyclic = true;
        answer = CYCLE;
      } else {
        const plainAsked = this.plainOutcome(asked);
        if (plainAsked) {
          answer = this.outcomes[asked] = plainAsked;
        } else {
          this.inProgress[asked] = 1;
          stack.push({ line: asked, task: this.dependentLine(asked) });
        }
      }
    }
    return this.outcomes[k]!;
  }

  /** The outcome of a line that depends on no other line, or undefined for one that does. */
  private plainOutcome(k: number): ExpressionOutcome | undefined {
    if (this.isTable.has(k)) return TABLE_LINE;
    const line = this.lines[k];
    if (line.refs.length > 0 || this.entries[k].aggregates.length > 0) return undefined;
    const earlier = this.earlierOutcome(k);
    if (earlier) return earlier;
    const expr = line.expr.trim();
    const cached = this.cache?.get(expr);
    if (cached) return cached;
    const outcome = evaluateExpression(expr, {}, this.calc, false);
    this.cache?.set(expr, outcome);
    return outcome;
  }

  private *dependentLine(k: number): LineTask {
    const line = this.lines[k];
    // The values first and the scope only when the calculator must run: a scope
    // object keyed by names unique to each line costs more than the look-up that
    // usually makes it unnecessary.
    const inputs: RawValue[] = [];
    for (const id of line.refs) {
      const target = this.lineById.get(id);
      if (target === undefined) return errorOutcome("deleted-line");
      const { result, value } = this.outcomes[target] ?? (yield target);
      if (result.kind === "error") return errorOutcome(result.code === "cycle" ? "cycle" : "source-error");
      if (result.kind === "text") return errorOutcome("source-not-number");
      inputs.push(value);
    }
    const entry = this.entries[k];
    const aggregates = entry.aggregates;
    for (const name of aggregates) {
      const aggregate = yield* this.aggregate(name, k);
      if ("result" in aggregate) return aggregate;
      inputs.push(aggregate.value);
    }
    return this.memo.run(k, entry, "expression", inputs, () => {
      const scope: Record<string, RawValue> = {};
      line.refs.forEach((id, r) => (scope[scopeName("ref", id)] = inputs[r]));
      aggregates.forEach((name, a) => (scope["agg_" + name] = inputs[line.refs.length + a]));
      entry.scopedExpr ??= replaceAggregateWords(
        replaceRefTokens(line.expr, (id) => " " + scopeName("ref", id) + " "),
      ).trim();
      return evaluateExpression(entry.scopedExpr, scope, this.calc, true);
    });
  }

  private *aggregate(
    name: AggregateName,
    k: number,
  ): Generator<number, ExpressionOutcome | { value: RawValue }, ExpressionOutcome> {
    if (name === "prev") {
      for (let i = k - 1; i >= 0; i--) {
        const { result, value } = this.outcomes[i] ?? (yield i);
        if (result.kind === "value") return { value };
        if (result.kind === "error") return errorOutcome("source-error");
      }
      return errorOutcome("source-not-number");
    }

    if (name === "total") {
      const known = this.knownTotal(k);
      if (known) return known;
      const values: RawValue[] = [];
      for (let i = 0; i < this.lines.length; i++) {
        if (!this.totalReads(k, i)) continue;
        const { result, value } = this.outcomes[i] ?? (yield i);
        if (result.kind === "value" && !isDate(value)) values.push(value);
      }
      return this.memo.totalOf(k, this.entries[k], values, () => this.addUp(values));
    }
    const values: RawValue[] = [];
    let i = k - 1;
    while (i >= 0 && this.usesBlock(i)) i--;
    for (; i >= 0; i--) {
      if (isBlockBoundary(this.lines[i], this.isTable.has(i)) || this.usesBlock(i)) break;
      const { result, value } = this.outcomes[i] ?? (yield i);
      if (result.kind === "value" && !isDate(value)) values.push(value);
    }
    if (name === "avg" && values.length === 0) return errorOutcome("source-not-number");

    return this.memo.run(k, this.entries[k], name, values, () => {
      if (name !== "avg") return this.addUp(values);
      const sum = sumValues(this.calc, values);
      if (sum === null) return errorOutcome("mixed-units");
      try {
        return { value: this.calc.math.divide(sum as never, values.length) as RawValue };
      } catch {
        return errorOutcome("mixed-units");
      }
    });
  }

  /** The values added up, or the error when they do not add. */
  private addUp(values: readonly RawValue[]): ExpressionOutcome | { value: RawValue } {
    const sum = sumValues(this.calc, values);
    return sum === null ? errorOutcome("mixed-units") : { value: sum };
  }

  /**
   * The outcome of `total` on line k when every line it reads is already computed (nearly
   * always, after the first evaluation), else undefined. The same loop as the generator's,
   * without it: WebKit's engine runs a loop over every line of a long note inside a
   * generator several times slower. The values it reads go straight into the memo's list
   * for the line, with no new list of a long note's values on every keystroke; after an edit
   * inside lines only the lines computed again are read (`DependentMemo.totalAfterEdit`).
   */
  private knownTotal(k: number): ExpressionOutcome | { value: RawValue } | undefined {
    const entry = this.entries[k];
    const count = this.lines.length;
    const read = (i: number) => this.totalInput(k, i);
    const edited = this.memo.totalAfterEdit(k, entry, count, read, (values) => this.addUp(values));
    if (edited !== undefined) return edited;
    // One pass: should a line turn out not computed yet, the generator fills the list again.
    const inputs = this.memo.totalInputs(k, entry, count);
    for (let i = 0; i < count; i++) {
      const value = read(i);
      if (value === undefined) return undefined;
      inputs.add(value, i);
    }
    return inputs.outcome(() => this.addUp(inputs.values));
  }

  /** What line i gives `total` on line k: its value, NOT_COUNTED, or undefined while it is not computed. */
  private totalInput(k: number, i: number): RawValue {
    if (!this.totalReads(k, i)) return NOT_COUNTED;
    const known = this.outcomes[i];
    if (known === undefined) return undefined;
    return known.result.kind === "value" && !isDate(known.value) ? known.value : NOT_COUNTED;
  }

  /** `total` on line k adds up line i: every other line that is no variable and no sum itself. */
  private totalReads(k: number, i: number): boolean {
    return i !== k && !this.lines[i].isVar && this.entries[i].aggregates.length === 0;
  }

  private usesBlock(i: number): boolean {
    return readsBlock(this.entries[i]);
  }
}

/** One costly step of a dependent line: an aggregate or the line's own expression, and what it read. */
type MemoStep = { readonly step: string; readonly inputs: readonly RawValue[]; readonly output: unknown };

/** The costly steps of one dependent line in one evaluation. */
type LineSteps = { readonly entry: LineEntry; readonly steps: MemoStep[] };

/**
 * What the dependent lines (references, aggregates) computed in the last
 * evaluation, so the next one can take a step's output instead of running the
 * calculator again when the step reads the very same values. A keystroke changes
 * one line: the lines that read it get new values; every other dependent line
 * meets the same value objects (plain lines' outcomes come from the expression
 * cache as the same objects, and through this memo so do dependent lines'), and
 * the evaluation costs what changed plus one walk over the lines. A line's steps
 * are looked up under its own index and under its index counted from the end, so
 * lines after an added or removed line still find theirs. Only the same line text
 * (the same entry) matches, so a found step is always the same computation.
 */
export class DependentMemo {
  // The last evaluation's steps by line; after typing inside lines, only those of the lines computed again.
  private previous: (LineSteps | undefined)[] | Map<number, LineSteps | undefined> = [];
  private current: (LineSteps | undefined)[] = [];

  startEvaluation(lineCount: number): void {
    this.previous = this.current;
    this.current = new Array(lineCount);
  }

  /**
   * Starts an evaluation that computes only the lines `recompute` again after an
   * edit: the other lines keep the steps of the last evaluation of a note as long
   * as the edited one, moved with the edit, for a later evaluation of every line.
   * That is nearly always the edited note itself; were it another, its steps
   * would only be found where a line's text and inputs are the same.
   */
  startPartial(reuse: Reuse, recompute: readonly number[]): void {
    const steps = this.current;
    if (steps.length !== reuse.basis.texts.length) {
      this.startEvaluation(reuse.basis.texts.length + reuse.newTo - reuse.oldTo);
      return;
    }
    if (reuse.oldTo === reuse.newTo) {
      // Every line stays where it was: the steps are kept in place (no copy of a long
      // note's list per keystroke), with the old steps of the lines computed again set aside.
      const kept = new Map<number, LineSteps | undefined>();
      for (const k of recompute) {
        kept.set(k, steps[k]);
        steps[k] = undefined;
      }
      this.previous = kept;
      return;
    }
    this.previous = steps;
    this.current = replaced(steps, reuse.from, reuse.oldTo, unknown(reuse.newTo - reuse.from));
    for (const k of recompute) this.current[k] = undefined;
  }

  // The values each `total` line added up last time, and what it gave.
  private totals = new Map<number, TotalStep>();
  // The evaluation under way and, after an edit inside lines, the one it built on and the lines it computes again.
  private serial = -1;
  private edit: { readonly after: number; readonly lines: readonly number[] } | undefined;

  /** Starts `total`'s part of evaluation `serial`; `edit` for an edit inside lines of evaluation `after`. */
  startTotals(serial: number, edit?: { readonly after: number; readonly lines: readonly number[] }): void {
    this.serial = serial;
    this.edit = edit;
  }

  /**
   * `total` on line k after an edit inside lines, from the list it added up in the evaluation the
   * edit built on: only the lines computed again can give it another value, so a keystroke in a
   * long note does not read every line again. Undefined when that list is not at hand, a line
   * computed again is not computed yet, or one starts or stops adding to the total.
   */
  totalAfterEdit<T>(
    k: number,
    entry: LineEntry,
    lineCount: number,
    read: (i: number) => RawValue,
    compute: (values: readonly RawValue[]) => T,
  ): T | undefined {
    const step = this.totals.get(k);
    const edit = this.edit;
    if (edit === undefined || step === undefined || step.entry !== entry || step.serial !== edit.after)
      return undefined;
    const slots = step.slots;
    if (slots === undefined || slots.length !== lineCount || step.output === undefined) return undefined;
    for (const i of edit.lines) {
      const value = read(i);
      if (value === undefined || (value === NOT_COUNTED) !== slots[i] < 0) return undefined;
    }
    for (const i of edit.lines) {
      const slot = slots[i];
      if (slot < 0) continue;
      const value = read(i);
      if (!Object.is(step.values[slot], value)) {
        step.values[slot] = value;
        step.output = undefined;
      }
    }
    step.serial = this.serial;
    if (step.output === undefined) step.output = compute(step.values);
    return step.output as T;
  }

  /**
   * The list of values that `total` on line k reads, to be filled with `add` in order: it is
   * the list the line read last time, overwritten in place, and `outcome` gives the last
   * outcome again when every value is the same object as before.
   */
  totalInputs(k: number, entry: LineEntry, lineCount?: number): TotalInputs {
    let step = this.totals.get(k);
    if (step === undefined || step.entry !== entry) {
      if (this.totals.size >= TOTALS_KEPT) this.totals.clear();
      step = { entry, values: [], output: undefined, slots: undefined, serial: undefined };
      this.totals.set(k, step);
    }
    step.serial = undefined;
    if (lineCount === undefined) step.slots = undefined;
    else if (step.slots?.length !== lineCount) step.slots = new Int32Array(lineCount);
    return new TotalInputs(step, this.serial);
  }

  /** `compute`'s outcome for `total` on line k, which read `values`, kept for the next evaluation. */
  totalOf<T>(k: number, entry: LineEntry, values: RawValue[], compute: () => T): T {
    const inputs = this.totalInputs(k, entry);
    for (const value of values) inputs.add(value);
    return inputs.outcome(compute);
  }

  /** The output of step `step` of line `k`, taken from the last evaluation when it read the same inputs. */
  run<T>(k: number, entry: LineEntry, step: string, inputs: readonly RawValue[], compute: () => T): T {
    let mine = this.current[k];
    if (mine === undefined || mine.entry !== entry) this.current[k] = mine = { entry, steps: [] };
    const index = mine.steps.length;
    const before = this.earlier(k, entry)?.steps[index];
    const output =
      before !== undefined && before.step === step && sameInputs(before.inputs, inputs)
        ? (before.output as T)
        : compute();
    mine.steps.push({ step, inputs, output });
    return output;
  }

  private earlier(k: number, entry: LineEntry): LineSteps | undefined {
    if (this.previous instanceof Map) {
      const kept = this.previous.get(k);
      return kept?.entry === entry ? kept : undefined;
    }
    const same = this.previous[k];
    if (same?.entry === entry) return same;
    const fromEnd = this.previous[k + this.previous.length - this.current.length];
    return fromEnd?.entry === entry ? fromEnd : undefined;
  }
}

// Values are compared by identity: mathjs values are never changed in place, so
// the same object is the same value (and Object.is tells -0 from 0).
function sameInputs(a: readonly RawValue[], b: readonly RawValue[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

/** The lines with `total` whose values are kept; more are rare, and all are forgotten then. */
const TOTALS_KEPT = 64;

/**
 * What `total` on one line added up, and what it gave (undefined while the values are being replaced);
 * with the place in `values` of each line's value (-1 for a line that adds nothing) and the evaluation
 * that filled them when every line was read.
 */
type TotalStep = {
  readonly entry: LineEntry;
  readonly values: RawValue[];
  output: unknown;
  slots: Int32Array | undefined;
  serial: number | undefined;
};

/** What a line gives `total` when it adds nothing to it. */
const NOT_COUNTED: unique symbol = Symbol("not counted");

/** Fills a `TotalStep`'s values in place, noting whether any differs from the last time. */
class TotalInputs {
  private count = 0;

  constructor(
    private readonly step: TotalStep,
    private readonly serial: number,
  ) {}

  get values(): readonly RawValue[] {
    return this.step.values;
  }

  /** Adds line `line`'s value, or notes that the line adds nothing (with `slots` kept). */
  add(value: RawValue, line?: number): void {
    const { values, slots } = this.step;
    if (line !== undefined && slots !== undefined) slots[line] = value === NOT_COUNTED ? -1 : this.count;
    if (value === NOT_COUNTED) return;
    if (this.count === values.length) {
      this.step.output = undefined;
      values.push(value);
    } else if (!Object.is(values[this.count], value)) {
      this.step.output = undefined;
      values[this.count] = value;
    }
    this.count++;
  }

  /** The last output when the values are the same as then, else `compute`'s, kept. */
  outcome<T>(compute: () => T): T {
    const { step } = this;
    if (this.count !== step.values.length) {
      step.output = undefined;
      step.values.length = this.count;
    }
    if (step.output === undefined) step.output = compute();
    if (step.slots !== undefined) step.serial = this.serial;
    return step.output as T;
  }
}

const dependentMemos = new WeakMap<ExpressionCache, DependentMemo>();

/** The memo that lives beside an expression cache (and so with its `CalcEnv`). */
function dependentMemoFor(cache: ExpressionCache): DependentMemo {
  let memo = dependentMemos.get(cache);
  if (!memo) dependentMemos.set(cache, (memo = new DependentMemo()));
  return memo;
}

/** A line's model with what the evaluation reads from its text alone. */
type LineEntry = {
  readonly line: CalcLine;
  readonly aggregates: readonly AggregateName[];
  /** What the line alone says about foreign currencies. */
  readonly currency: LineCurrency;
  /** For a line with references or aggregates: its expression in scope names, once needed. */
  scopedExpr?: string;
};

// The note is evaluated again on every keystroke, and nearly all of its lines are
// the same texts as the time before. All of an entry depends on the line's text
// alone, so the entries are kept per text; the models are frozen, as the same
// object serves every evaluation that meets the text. Twice the lines of the
// longest note that is evaluated.
const LINE_ENTRY_LIMIT = 40_000;
const lineEntries = new BoundedCache<string, LineEntry>(LINE_ENTRY_LIMIT);
const NO_AGGREGATES: readonly AggregateName[] = Object.freeze([]);

function lineEntry(text: string): LineEntry {
  let entry = lineEntries.get(text);
  if (entry === undefined) {
    const line = parseLine(text);
    Object.freeze(line.refs);
    if (line.labelRange) Object.freeze(line.labelRange);
    const aggregates = line.expr === "" ? NO_AGGREGATES : Object.freeze(aggregatesIn(line.expr));
    entry = { line: Object.freeze(line), aggregates, currency: lineCurrency(text) };
    lineEntries.set(text, entry);
  }
  return entry;
}

/** The line's aggregate words take the block above it (`sum`, `avg`). */
function readsBlock(entry: LineEntry): boolean {
  return entry.aggregates.includes("sum") || entry.aggregates.includes("avg");
}

/**
 * `list` with its items [from, to) replaced by `inserted`, as a new array. Built from one
 * whole-array copy where the length stays (typing inside a line) and by appending otherwise:
 * WebKit's engine copies a many-argument `concat` item by item on its slow path, which made
 * each copy of a long note's line lists cost milliseconds per keystroke.
 */
function replaced<T>(list: readonly T[], from: number, to: number, inserted: readonly T[]): T[] {
  if (to - from === inserted.length) {
    const out = list.slice();
    for (let i = 0; i < inserted.length; i++) out[from + i] = inserted[i];
    return out;
  }
  const out = list.slice(0, from);
  for (let i = 0; i < inserted.length; i++) out.push(inserted[i]);
  for (let i = to; i < list.length; i++) out.push(list[i]);
  return out;
}

/** `count` undefined items: the place of lines whose outcome is still to be computed. */
const unknown = (count: number): undefined[] => new Array<undefined>(count).fill(undefined);

/** What an evaluation keeps for the next one to start from. */
type EvaluationBasis = {
  readonly texts: readonly string[];
  readonly entries: readonly LineEntry[];
  readonly lines: readonly CalcLine[];
  readonly isTable: ReadonlySet<number>;
  readonly outcomes: readonly (ExpressionOutcome | undefined)[];
  readonly results: readonly LineResult[];
  readonly values: readonly (RawValue | undefined)[];
  /** The lines that read other lines (references or aggregate words), ascending. */
  readonly dependents: readonly number[];
  /** The lines that read `total`, ascending. */
  readonly totals: readonly number[];
  /** The lines that carry an id, ascending. */
  readonly withId: readonly number[];
  readonly lineById: Map<number, number>;
  readonly tables: readonly TableBlock[];
  /** The lines that open or close a fenced code block, ascending. */
  readonly fences: readonly number[];
  /** The evaluation met a cycle, whose outcomes follow the order the lines were computed in. */
  readonly cyclic: boolean;
  readonly env: CalcEnv;
  readonly cache: ExpressionCache | undefined;
  /**
   * Which basis may build on `texts`, `entries` and `outcomes`: an edit that keeps every
   * line where it was changes those lists in place (a long note's lists are not copied on
   * every keystroke), and the basis it built on may not be built on again.
   */
  readonly owner: { current: EvaluationBasis | null };
  /** Tells this basis from every other one. */
  readonly serial: number;
};

const bases = new WeakMap<NoteEvaluation, EvaluationBasis>();

// For an evaluation made by an edit inside lines: the serial number of the basis it was built on and
// the lines it computed again. A number, not the earlier evaluation: holding that would keep every
// earlier evaluation of a note alive for as long as any one of them is.
const edits = new WeakMap<NoteEvaluation, { readonly after: number; readonly lines: readonly number[] }>();
let nextSerial = 0;

/**
 * The lines (0-based, ascending) whose model, result or value may differ between `previous`
 * and `evaluation` when `evaluation` is the one `evaluateNoteEdit` made from `previous` for an
 * edit inside lines (no line added or removed); every other line has the very same objects
 * in both. Undefined otherwise: then compare every line.
 */
export function linesChangedSince(evaluation: NoteEvaluation, previous: NoteEvaluation): readonly number[] | undefined {
  const basis = bases.get(previous);
  const edit = edits.get(evaluation);
  return basis !== undefined && edit?.after === basis.serial ? edit.lines : undefined;
}

/**
 * An earlier evaluation whose lines [from, oldTo) gave way to the lines [from, newTo) of this
 * one; `oldTexts` and `oldEntries` are what those lines were (the basis's own lists may
 * already hold the new lines), and `inPlace` says that the basis's lists may be changed.
 */
type Reuse = {
  readonly basis: EvaluationBasis;
  readonly from: number;
  readonly oldTo: number;
  readonly newTo: number;
  readonly oldTexts: readonly string[];
  readonly oldEntries: readonly LineEntry[];
  readonly inPlace: boolean;
};

function tableEntry(text: string): LineEntry {
  return { line: tableLineModel(text), aggregates: NO_AGGREGATES, currency: lineCurrency(text) };
}

const isDependent = (entry: LineEntry) => entry.line.refs.length > 0 || entry.aggregates.length > 0;
const readsTotal = (entry: LineEntry) => entry.aggregates.includes("total");

/**
 * The ascending indexes of the earlier evaluation that lie outside the edit, moved
 * to where those lines are now, with the edited lines that `keep` picks between them.
 */
function spliceIndexes(
  earlier: readonly number[],
  reuse: Reuse,
  entries: readonly LineEntry[],
  keep: (entry: LineEntry) => boolean,
): number[] {
  const { from, oldTo, newTo } = reuse;
  const shift = newTo - oldTo;
  const out: number[] = [];
  let i = 0;
  while (i < earlier.length && earlier[i] < from) out.push(earlier[i++]);
  for (let k = from; k < newTo; k++) if (keep(entries[k])) out.push(k);
  while (i < earlier.length && earlier[i] < oldTo) i++;
  while (i < earlier.length) out.push(earlier[i++] + shift);
  return out;
}

/** The lines outside the edit are table lines exactly where they were before it. */
function sameTablesOutside(reuse: Reuse, isTable: ReadonlySet<number>): boolean {
  const { basis, from, oldTo, newTo } = reuse;
  let outside = 0;
  for (const k of isTable) {
    if (k >= from && k < newTo) continue;
    if (!basis.isTable.has(k < from ? k : k + oldTo - newTo)) return false;
    outside++;
  }
  let before = 0;
  for (const k of basis.isTable) if (k < from || k >= oldTo) before++;
  return outside === before;
}

/**
 * The lines whose outcome may differ from the earlier evaluation's after the edit:
 * the edited lines and, again and again, every line that reads one of them — through
 * a reference to its id, `prev` past lines without a value, `sum` and `avg` over its
 * block, or `total`. The rest keep their outcomes. `known` holds the earlier outcomes
 * of the lines outside the edit; ascending.
 */
function linesToRecompute(
  reuse: Reuse,
  entries: readonly LineEntry[],
  isTable: ReadonlySet<number>,
  dependents: readonly number[],
  totals: readonly number[],
  known: readonly (ExpressionOutcome | undefined)[],
): number[] {
  const { from, newTo } = reuse;
  const count = entries.length;
  const marked = new Uint8Array(count);
  const queue: number[] = [];
  const add = (k: number) => {
    if (marked[k] === 0) {
      marked[k] = 1;
      queue.push(k);
    }
  };
  let readers: Map<number, number[]> | undefined;
  const addReadersOf = (id: number) => {
    if (readers === undefined) {
      readers = new Map();
      for (const k of dependents) {
        for (const ref of entries[k].line.refs) {
          const list = readers.get(ref);
          if (list === undefined) readers.set(ref, [k]);
          else list.push(k);
        }
      }
    }
    for (const k of readers.get(id) ?? []) add(k);
  };
  // The lines below `start` that read a line above it. A marked line stops a walk: its own walk goes on from there.
  const below = (start: number) => {
    for (let j = start; j < count && marked[j] === 0; j++) {
      if (entries[j].aggregates.includes("prev")) {
        add(j);
        break;
      }
      if (known[j]!.result.kind !== "text") break;
    }
    for (let j = start; j < count && marked[j] === 0; j++) {
      if (isBlockBoundary(entries[j].line, isTable.has(j))) break;
      if (readsBlock(entries[j])) {
        for (; j < count && readsBlock(entries[j]); j++) add(j);
        break;
      }
    }
  };

  for (let k = from; k < newTo; k++) add(k);
  for (const k of totals) add(k);
  for (const old of reuse.oldEntries) {
    const id = old.line.id;
    if (id !== null) addReadersOf(id);
  }
  // Where lines were removed and none inserted, the lines below may now read across the gap.
  below(newTo);
  for (let q = 0; q < queue.length; q++) {
    const k = queue[q];
    const id = entries[k].line.id;
    if (id !== null) addReadersOf(id);
    below(k + 1);
  }
  return queue.sort((a, b) => a - b);
}

/** The edit rewrote lines in place and left each one's id where it was. */
function sameIdsInPlace(reuse: Reuse, entries: readonly LineEntry[]): boolean {
  const { oldEntries, from, oldTo, newTo } = reuse;
  if (oldTo !== newTo) return false;
  for (let k = from; k < newTo; k++) if (oldEntries[k - from].line.id !== entries[k].line.id) return false;
  return true;
}

/** The number of values in the ascending list below `limit`. */
function countBelow(sorted: readonly number[], limit: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle] < limit) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * The table blocks after an edit, with the note scanned only around it: the
 * blocks that the scan read to well above the edit stay, and below it the scan
 * stops at the first line the earlier scan reached in the same state, from
 * where the earlier blocks stand, moved. Undefined when the edit adds or removes
 * a code fence, which changes what every line below it is.
 */
function tablesAfterEdit(texts: readonly string[], reuse: Reuse): TableBlock[] | undefined {
  const { basis, from, oldTo, newTo } = reuse;
  for (const old of reuse.oldTexts) if (isFenceLine(old)) return undefined;
  for (let k = from; k < newTo; k++) if (isFenceLine(texts[k])) return undefined;
  const shift = newTo - oldTo;
  const old = basis.tables;
  // A table's settings marker two lines above the edit reads down to it.
  let start = Math.max(0, from - 2);
  let kept = 0;
  while (kept < old.length && old[kept].toLine + 1 < start) kept++;
  if (kept < old.length && old[kept].fromLine < start) start = old[kept].fromLine;
  const tables = old.slice(0, kept);
  let next = kept;
  let rest = old.length;
  const fenced = countBelow(basis.fences, start) % 2 === 1;
  scanTables(
    texts,
    start,
    fenced,
    (block) => tables.push(block),
    (i) => {
      if (i < newTo) return false;
      const before = i - shift;
      while (next < old.length && old[next].toLine < before) next++;
      // Inside an earlier block the earlier scan never stood where this one does.
      if (next < old.length && old[next].fromLine < before) return false;
      rest = next;
      return true;
    },
  );
  for (let b = rest; b < old.length; b++) {
    const block = old[b];
    tables.push(shift === 0 ? block : { ...block, fromLine: block.fromLine + shift, toLine: block.toLine + shift });
  }
  return tables;
}

function evaluateTexts(
  texts: readonly string[],
  env: CalcEnv,
  cache: ExpressionCache | undefined,
  reuse: Reuse | undefined,
): NoteEvaluation {
  const count = texts.length;
  const serial = nextSerial++;
  const calc = calcContext(env);
  const rescanned = reuse === undefined ? undefined : tablesAfterEdit(texts, reuse);
  let fences: number[];
  let tables: TableBlock[];
  if (rescanned === undefined) {
    fences = [];
    for (let k = 0; k < count; k++) if (isFenceLine(texts[k])) fences.push(k);
    tables = [];
    scanTables(texts, 0, false, (block) => tables.push(block));
  } else {
    // No fence in the edit.
    const { basis, from, oldTo, newTo } = reuse!;
    const below = countBelow(basis.fences, oldTo);
    fences = basis.fences.slice(0, countBelow(basis.fences, from));
    for (let f = below; f < basis.fences.length; f++) fences.push(basis.fences[f] + newTo - oldTo);
    tables = rescanned;
  }
  const isTable = tableLines(tables);
  const loaded = calculatorLoaded();
  // Only the lines that the edit can reach are computed again when the lines outside
  // it keep their kind and no outcome hangs on the order of computation.
  const partial =
    reuse !== undefined && loaded && !reuse.basis.cyclic && sameTablesOutside(reuse, isTable) ? reuse : undefined;
  // The index in the earlier evaluation of a line outside the edit, or -1.
  const earlierIndex = (k: number): number =>
    reuse === undefined || (k >= reuse.from && k < reuse.newTo)
      ? -1
      : k < reuse.from
        ? k
        : k + reuse.oldTo - reuse.newTo;

  let entries: LineEntry[];
  let lines: CalcLine[];
  let dependents: number[];
  let totals: number[];
  let withId: number[];
  if (partial) {
    const { basis, from, oldTo, newTo } = partial;
    const edited: LineEntry[] = [];
    for (let k = from; k < newTo; k++) edited.push(isTable.has(k) ? tableEntry(texts[k]) : lineEntry(texts[k]));
    if (partial.inPlace) {
      entries = basis.entries as LineEntry[];
      for (let i = 0; i < edited.length; i++) entries[from + i] = edited[i];
    } else {
      entries = replaced(basis.entries, from, oldTo, edited);
    }
    lines = replaced(
      basis.lines,
      from,
      oldTo,
      edited.map((entry) => entry.line),
    );
    // Typing inside lines keeps every line where it was; their kinds seldom change.
    const inPlace = oldTo === newTo;
    dependents =
      inPlace && edited.every((entry, i) => isDependent(entry) === isDependent(partial.oldEntries[i]))
        ? (basis.dependents as number[])
        : spliceIndexes(basis.dependents, partial, entries, isDependent);
    totals = spliceIndexes(basis.totals, partial, entries, readsTotal);
    withId = sameIdsInPlace(partial, entries)
      ? (basis.withId as number[])
      : spliceIndexes(basis.withId, partial, entries, (entry) => entry.line.id !== null);
  } else {
    entries = new Array(count);
    dependents = [];
    totals = [];
    withId = [];
    for (let k = 0; k < count; k++) {
      const table = isTable.has(k);
      const old = earlierIndex(k);
      const entry =
        old >= 0 && reuse!.basis.isTable.has(old) === table
          ? reuse!.basis.entries[old]
          : table
            ? tableEntry(texts[k])
            : lineEntry(texts[k]);
      entries[k] = entry;
      if (isDependent(entry)) dependents.push(k);
      if (readsTotal(entry)) totals.push(k);
      if (entry.line.id !== null) withId.push(k);
    }
    lines = entries.map((entry) => entry.line);
  }
  let lineById: Map<number, number>;
  if (partial && withId === partial.basis.withId) {
    lineById = partial.basis.lineById;
  } else {
    lineById = new Map();
    for (const k of withId) {
      const id = lines[k].id!;
      if (!lineById.has(id)) lineById.set(id, k);
    }
  }
  const foreignCurrency = linesMentionForeignCurrency(texts, (i) => entries[i].currency);
  if (!loaded) {
    // Until the calculator's code has loaded every line reads as text; nothing is kept, and the
    // caller calculates again once it has loaded. No later edit builds on this evaluation.
    return {
      lines,
      results: new Array<LineResult>(count).fill(TEXT_RESULT),
      values: new Array(count),
      lineById,
      calc,
      foreignCurrency,
      tables,
    };
  }
  if (cache && cache.size > EXPRESSION_CACHE_LIMIT) cache.clear();
  const memo = cache ? dependentMemoFor(cache) : new DependentMemo();

  let evaluator: NoteEvaluator;
  let results: LineResult[];
  let values: (RawValue | undefined)[];
  let recomputed: readonly number[] | undefined;
  if (partial) {
    const { basis, from, oldTo, newTo } = partial;
    const gap = unknown(newTo - from);
    let known: (ExpressionOutcome | undefined)[];
    if (partial.inPlace) {
      known = basis.outcomes as (ExpressionOutcome | undefined)[];
      known.fill(undefined, from, newTo);
    } else {
      known = replaced(basis.outcomes, from, oldTo, gap);
    }
    const recompute = linesToRecompute(partial, entries, isTable, dependents, totals, known);
    for (const k of recompute) known[k] = undefined;
    memo.startPartial(partial, recompute);
    memo.startTotals(serial, partial.inPlace ? { after: basis.serial, lines: recompute } : undefined);
    evaluator = new NoteEvaluator(lines, entries, isTable, lineById, calc, cache, memo, undefined, known);
    results = replaced<LineResult | undefined>(basis.results, from, oldTo, gap) as LineResult[];
    values = replaced(basis.values, from, oldTo, gap);
    for (const k of recompute) {
      const outcome = evaluator.resultOf(k);
      results[k] = outcome.result;
      values[k] = outcome.result.kind === "value" ? outcome.value : undefined;
    }
    if (partial.inPlace) recomputed = recompute;
  } else {
    // A line that depends on no other line has the outcome its text had: the
    // same text in the same environment computes the same value.
    const earlierOutcome =
      reuse === undefined
        ? undefined
        : (k: number): ExpressionOutcome | undefined => {
            const old = earlierIndex(k);
            return old >= 0 && !reuse.basis.isTable.has(old) ? reuse.basis.outcomes[old] : undefined;
          };
    memo.startEvaluation(count);
    memo.startTotals(serial);
    evaluator = new NoteEvaluator(lines, entries, isTable, lineById, calc, cache, memo, earlierOutcome);
    results = new Array(count);
    values = new Array(count);
    for (let k = 0; k < count; k++) {
      const outcome = evaluator.resultOf(k);
      results[k] = outcome.result;
      if (outcome.result.kind === "value") values[k] = outcome.value;
    }
  }
  const evaluation: NoteEvaluation = { lines, results, values, lineById, calc, foreignCurrency, tables };
  bases.set(evaluation, {
    texts,
    entries,
    lines,
    isTable,
    outcomes: evaluator.outcomes,
    results,
    values,
    dependents,
    totals,
    withId,
    lineById,
    tables,
    fences,
    cyclic: evaluator.cyclic,
    env,
    cache,
    owner: { current: null },
    serial,
  });
  const basis = bases.get(evaluation)!;
  basis.owner.current = basis;
  if (recomputed) edits.set(evaluation, { after: reuse!.basis.serial, lines: recomputed });
  return evaluation;
}

/** Evaluates every line of the note. `cache` belongs to the one `CalcEnv` it is used with. */
export function evaluateNote(text: string, env: CalcEnv, cache?: ExpressionCache): NoteEvaluation {
  return evaluateTexts(text.split("\n"), env, cache, undefined);
}

/**
 * What `evaluateNote` gives for `previous`'s note with its lines [from, to)
 * (0-based) replaced by `inserted`, in the same environment and cache. The lines
 * outside the edit keep their models and, unless the edit reaches them through
 * a reference, `prev`, `sum`, `avg` or `total`, their outcomes, so a keystroke in
 * a long note costs the lines it changed, the lines that read them and a few
 * copies of the line lists. Undefined when
 * `previous` was not evaluated in this environment and cache: then evaluate
 * the whole text.
 */
export function evaluateNoteEdit(
  previous: NoteEvaluation,
  from: number,
  to: number,
  inserted: readonly string[],
  env: CalcEnv,
  cache?: ExpressionCache,
): NoteEvaluation | undefined {
  const basis = bases.get(previous);
  if (basis === undefined || basis.env !== env || basis.cache !== cache) return undefined;
  // Its lists were changed in place by an edit built on it before.
  if (basis.owner.current !== basis) return undefined;
  const oldTexts = basis.texts.slice(from, to);
  const oldEntries = basis.entries.slice(from, to);
  const inPlace = to - from === inserted.length;
  let texts: string[];
  if (inPlace) {
    basis.owner.current = null;
    texts = basis.texts as string[];
    for (let i = 0; i < inserted.length; i++) texts[from + i] = inserted[i];
  } else {
    texts = replaced(basis.texts, from, to, inserted);
  }
  return evaluateTexts(texts, env, cache, {
    basis,
    from,
    oldTo: to,
    newTo: from + inserted.length,
    oldTexts,
    oldEntries,
    inPlace,
  });
}

/** The results of the lines of a text, without a cache (the quick-entry window). */
export function evaluateLines(text: string, env: CalcEnv): LineResult[] {
  return evaluateNote(text, env).results;
}

/** The sum of the values that count toward the note's total, shown; null when none or they do not add. */
export function noteTotal(evaluation: NoteEvaluation): DisplayValue | null {
  const counted: RawValue[] = [];
  evaluation.lines.forEach((line, i) => {
    const value = evaluation.values[i];
    if (evaluation.results[i].kind === "value" && countsTowardTotal(line) && !isDate(value)) counted.push(value);
  });
  if (counted.length === 0) return null;
  const sum = sumValues(evaluation.calc, counted);
  return sum === null ? null : formatValue(evaluation.calc, sum);
}

/** `valueStats` of the value lines among the given indexes, in their given order. */
export function selectionStats(evaluation: NoteEvaluation, indexes: Iterable<number>): ValueStats | null {
  const values: RawValue[] = [];
  for (const i of indexes) {
    if (evaluation.results[i]?.kind === "value") values.push(evaluation.values[i]);
  }
  return valueStats(evaluation.calc, values);
}
