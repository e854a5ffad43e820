/**
 * One expression to one result: the gate that keeps plain words away from the
 * calculator, the date grammar, the rewriting pipeline, evaluation and display.
 * Never throws: whatever goes wrong makes the expression plain text.
 */
import type { CalcContext } from "./calculator";
import { formatDayCount, mayBeDateExpression, parseDateExpression, relativeDateWords } from "./dates";
import { formatValue } from "./display";
import { hasFunctionCall, replaceArgumentSeparators, rewriteFunctionNames } from "./functions";
import { BoundedCache } from "./boundedCache";
import { normalizeNumbers } from "./numbers";
import { normalizeExpression } from "./rewrite";
import type { ExpressionOutcome, RawValue } from "./types";

const TEXT: ExpressionOutcome = Object.freeze({ result: Object.freeze({ kind: "text" as const }) });
const NO_SUCH_DATE: ExpressionOutcome = Object.freeze({
  result: Object.freeze({ kind: "error" as const, code: "no-such-date" as const }),
});

const DIGIT = /\d/;
// Only letters, non-ASCII characters and "$" give the everyday-notation rewriting
// something to do; most lines are digits and operators and can skip it. The
// scope names of references, aggregates and cells ("ref_ba", "agg_sum",
// "cell_a_b") pass that rewriting unchanged, so their letters do not count.
const NEEDS_NOTATION_REWRITE = /[$\u0080-\uffff]|(?<![A-Za-z_])(?!(?:ref|agg|cell)_)[A-Za-z]/;

// A full date written with points (d.m.yyyy or d.m.yy) or in ISO form, not part
// of a longer number. Unlike the date grammar's own check, a minus touching the
// date does not hide it: "10.05.2026-01.05.2026 + 1" still holds two dates.
const FULL_DATE = /(?<![\d.,])(?:\d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})|\d{4}-\d{2}-\d{2})(?![\d.,])/;

/**
 * The calculator's evaluation without stack traces: many text lines hold a digit
 * and reach the calculator only to fail, and capturing a stack for each of those
 * errors (which nobody reads) costs about as much as the evaluation itself.
 */
function evaluateQuietly(calc: CalcContext, text: string, scope: Record<string, RawValue>): RawValue {
  const limit = Error.stackTraceLimit;
  Error.stackTraceLimit = 0;
  try {
    return calc.evaluate(text, scope);
  } finally {
    Error.stackTraceLimit = limit;
  }
}

/** What the date grammar and the rewriting make of a text, kept per set of currency codes (one per calculator). */
const PREPARED_LIMIT = 4000;
const preparedTexts = new WeakMap<ReadonlySet<string>, BoundedCache<string, Prepared>>();

type Prepared = {
  /** The date grammar may take the text; false when it gives nothing whatever the day and scope. */
  mayBeDate: boolean;
  /**
   * The calculator's text, or null when the text holds a full date the grammar did
   * not take; made when first needed (a date expression never needs it).
   */
  text?: string | null;
};

/**
 * Both parts depend on nothing but the text and the currency codes, so they are
 * kept: lines with references or aggregates and table formulas bring the same
 * texts on every evaluation.
 */
function prepare(expr: string, currencies: ReadonlySet<string>): Prepared {
  let known = preparedTexts.get(currencies);
  if (known === undefined) {
    known = new BoundedCache(PREPARED_LIMIT);
    preparedTexts.set(currencies, known);
  }
  let prepared = known.get(expr);
  if (prepared === undefined) {
    prepared = { mayBeDate: mayBeDateExpression(expr) };
    known.set(expr, prepared);
  }
  return prepared;
}

function rewrite(expr: string, currencies: ReadonlySet<string>): string | null {
  // A full date the grammar did not take ("15.03.2026 + 1") is still a date:
  // number reading would turn it into 15032026 and show a plainly wrong sum.
  if (FULL_DATE.test(expr)) return null;
  let text = expr.includes("(") ? rewriteFunctionNames(expr) : expr;
  if (NEEDS_NOTATION_REWRITE.test(text)) text = normalizeExpression(text, currencies);
  text = normalizeNumbers(text);
  return text.includes(";") ? replaceArgumentSeparators(text) : text;
}

function passesGate(expr: string): boolean {
  return DIGIT.test(expr) || relativeDateWords.test(expr) || hasFunctionCall(expr);
}

/**
 * The result of one expression. `scope` holds the values of referenced lines,
 * aggregates or cells; `force` skips the gate (lines with references or
 * aggregates, table formulas).
 */
export function evaluateExpression(
  expr: string,
  scope: Record<string, RawValue>,
  calc: CalcContext,
  force: boolean,
): ExpressionOutcome {
  try {
    if (expr === "" || (!force && !passesGate(expr))) return TEXT;

    const prepared = prepare(expr, calc.currencies);
    const date = prepared.mayBeDate ? parseDateExpression(expr, calc.now, scope) : null;
    if (date) {
      if (date.kind === "invalid") return NO_SUCH_DATE;
      if (date.kind === "days") {
        const days = date.value;
        return { result: { kind: "value", value: formatDayCount(days), copy: String(days) }, value: days };
      }
      const shown = formatValue(calc, date.value);
      return shown ? { result: { kind: "value", ...shown }, value: date.value } : TEXT;
    }
    if (prepared.text === undefined) prepared.text = rewrite(expr, calc.currencies);
    if (prepared.text === null) return TEXT;
    const value = evaluateQuietly(calc, prepared.text, scope);
    const shown = formatValue(calc, value);
    return shown ? { result: { kind: "value", value: shown.value, copy: shown.copy }, value } : TEXT;
  } catch {
    return TEXT;
  }
}
