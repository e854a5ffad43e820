import { all, create, type MathJsInstance } from "mathjs";
import { localDateUtc } from "./dates";
import { calcFunctionBodies } from "./functionBodies";
import { guardExpressionNamespace } from "./limits";
import type { ExchangeRates } from "./rates";

/** What the calculator needs besides the text of a note. */
export type CalcEnv = {
  /** The current time; only its local calendar date is used. */
  now: Date;
  rates: ExchangeRates | null;
  /** Decimals preference: null or missing means automatic. */
  decimals?: number | null;
};

export type Scope = Record<string, unknown>;

/** One mathjs instance with money as units of EUR at one set of rates. */
export type Calculator = {
  /** Evaluates one expression; throws on any error. The scope is never written to. */
  evaluate: (expr: string, scope?: Scope) => unknown;
  math: MathJsInstance;
  /** Currency codes that are units of this instance: EUR plus every accepted rate code. */
  currencies: ReadonlySet<string>;
};

export type CalcContext = Calculator & {
  /** 00:00 UTC of the local calendar date of the environment's time. */
  now: Date;
  decimals: number | null;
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

const CURRENCY_CODE = /^[A-Z]{3}$/;

/** Builds a calculator for the given rates (units of each currency per 1 EUR). Never fails. */
export function createCalculator(rates: ExchangeRates | null): Calculator {
  const math = create(all, { number: "number" });
  math.createUnit("EUR");
  const currencies = new Set(["EUR"]);
  for (const [code, rate] of Object.entries(rates?.rates ?? {})) {
    if (code === "EUR" || !CURRENCY_CODE.test(code)) continue;
    if (typeof rate !== "number" || !(rate > 0) || !Number.isFinite(1 / rate)) continue;
    try {
      math.createUnit(code, { definition: math.unit(1 / rate, "EUR") });
      currencies.add(code);
    } catch {
      // Already a unit of mathjs (or otherwise refused): the code stays unknown.
    }
  }
  math.import(calcFunctionBodies(math), { override: true });
  const evaluate = math.evaluate;
  const disabled: Record<string, () => never> = {};
  for (const name of disabledFunctions) {
    disabled[name] = () => {
      throw new Error(`${name} is disabled in notes`);
    };
  }
  math.import(disabled, { override: true });
  guardExpressionNamespace(math);
  return {
    // A fresh map per call: an assignment inside an expression must not leak
    // into the caller's scope record or into later expressions.
    evaluate: (expr, scope = {}) => evaluate(expr, new Map(Object.entries(scope))),
    math,
    currencies,
  };
}

/** Key of a rate set: two sets with the same date and code count are one. */
export function ratesKey(rates: ExchangeRates | null): string {
  return rates === null ? "none" : `${rates.date}:${Object.keys(rates.rates).length}`;
}

/** Building an instance with all of mathjs is the costly step; keep one per rate set. */
const MAX_CALCULATORS = 4;
const calculatorCache = new Map<string, Calculator>();

/** The context for one evaluation of a note or a table; a new record on every call. */
export function calcContext(env: CalcEnv): CalcContext {
  const key = ratesKey(env.rates);
  let calculator = calculatorCache.get(key);
  if (calculator === undefined) {
    calculator = createCalculator(env.rates);
    calculatorCache.set(key, calculator);
    if (calculatorCache.size > MAX_CALCULATORS) {
      calculatorCache.delete(calculatorCache.keys().next().value!);
    }
  }
  return {
    evaluate: calculator.evaluate,
    math: calculator.math,
    currencies: calculator.currencies,
    now: localDateUtc(env.now),
    decimals: env.decimals ?? null,
  };
}
