/**
 * What every calculator instance is, and the functions none may run. Kept apart from the
 * instance's building (engine.ts), which the page loads after its first paint.
 */
import type { MathJsInstance } from "mathjs";

export type Scope = Record<string, unknown>;

/** One mathjs instance with money as units of EUR at one set of rates. */
export type Calculator = {
  /** Evaluates one expression; throws on any error. The scope is never written to. */
  evaluate: (expr: string, scope?: Scope) => unknown;
  math: MathJsInstance;
  /** Currency codes that are units of this instance: EUR plus every accepted rate code. */
  currencies: ReadonlySet<string>;
};

/**
 * Functions no expression may call: they would change the shared instance or
 * evaluate text. "config" is among them because a note could otherwise switch
 * every note of the window to other number types.
 */
export const disabledFunctions = [
  "import",
  "createUnit",
  "reviver",
  "evaluate",
  "parse",
  "compile",
  "simplify",
  "derivative",
  "resolve",
  "config",
] as const;

/**
 * Compiled expressions kept per calculator. Parsing and compiling costs far more
 * than running the compiled code, and the lines with references or aggregates
 * (whose results may not be kept) and table formulas bring the same texts again
 * on every evaluation. About 1.5 kB each.
 */
export const COMPILED_EXPRESSION_LIMIT = 4000;
