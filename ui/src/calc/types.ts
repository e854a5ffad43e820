/**
 * The calculator's shared value types: what it is given besides the text
 * (`CalcEnv`) and what it hands back for every line or table cell.
 */
export type { CalcEnv } from "./calculator";

export type CalcErrorCode =
  | "cycle"
  | "deleted-line"
  | "source-error"
  | "source-not-number"
  | "no-such-date"
  | "mixed-units"
  | "no-such-cell"
  | "deleted-cell"
  | "cell-error"
  | "formula";

/** The display text of a value and the text that goes to the clipboard. */
export type DisplayValue = { value: string; copy: string };

export type LineResult =
  { kind: "text" } | { kind: "value"; value: string; copy: string } | { kind: "error"; code: CalcErrorCode };

/**
 * A value as the calculator computes it: a number, a mathjs Unit, a date (a
 * UTC midnight), a string, a BigNumber or Fraction, or anything else mathjs
 * may return. Only some of these can be shown.
 */
export type RawValue = unknown;

export type ExpressionOutcome = { result: LineResult; value?: RawValue };

/** Trimmed expression text → its outcome; one per `CalcEnv` object, owned by the caller. */
export type ExpressionCache = Map<string, ExpressionOutcome>;

export type ValueStats = { count: number; sum: DisplayValue | null; average: DisplayValue | null };
