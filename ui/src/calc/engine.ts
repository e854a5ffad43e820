/**
 * Building a calculator: one mathjs instance with money as units. This module holds all of
 * mathjs and is loaded on its own (see `loadCalculator`), so that a page paints before it parses.
 */
import { all, create, type EvalFunction, type MathJsInstance } from "mathjs";
import { BoundedCache } from "./boundedCache";
import { withExactIntegers } from "./exactIntegers";
import { calcFunctionBodies } from "./functionBodies";
import { guardExpressionNamespace, startLine } from "./limits";
import type { ExchangeRates } from "./rates";
import { COMPILED_EXPRESSION_LIMIT, disabledFunctions, type Calculator } from "./sandbox";

const CURRENCY_CODE = /^[A-Z]{3}$/;

/** Names whose answer to "is this a unit?" is kept per calculator. */
const UNIT_NAME_LIMIT = 10_000;

/**
 * mathjs asks for every unknown name of an expression whether it is a unit
 * while compiling it, and remembers only the last 100 answers; each other answer
 * searches the whole unit table (tens of microseconds), which a note with many
 * named lines meets on every reference. The unit table of a calculator is fixed
 * once `createUnit` is switched off, so its answers can be kept for good.
 */
function rememberUnitNames(math: MathJsInstance): void {
  const Unit = math.Unit;
  const isUnit = Unit.isValuelessUnit;
  // A unit name is a unit, maybe behind one of its prefixes. While no unit and no
  // prefix holds "_", no name with "_" is a unit: the scope names of references,
  // aggregates and cells ("ref_ba", "cell_a_b") are answered without any search.
  const names = [...Object.keys(Unit.UNITS), ...Object.values(Unit.PREFIXES).flatMap((p) => Object.keys(p))];
  const underscoreIsNoUnit = !names.some((name) => name.includes("_"));
  const answers = new BoundedCache<string, boolean>(UNIT_NAME_LIMIT);
  Unit.isValuelessUnit = (name: string) => {
    if (underscoreIsNoUnit && name.includes("_")) return false;
    let answer = answers.get(name);
    if (answer === undefined) {
      answer = isUnit(name);
      answers.set(name, answer);
    }
    return answer;
  };
}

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
  // typed-function writes every argument into the message of a type error: one on
  // a matrix of 100,000 entries took a second. The message is never shown.
  (math.typed as unknown as { onMismatch: (name: string) => never }).onMismatch = (name) => {
    throw Object.assign(new TypeError(`Unexpected arguments in function ${name}`), {
      data: { category: "mismatch", fn: name },
    });
  };
  math.import(calcFunctionBodies(math), { override: true });
  const parse = math.parse;
  const disabled: Record<string, () => never> = {};
  for (const name of disabledFunctions) {
    disabled[name] = () => {
      throw new Error(`${name} is disabled in notes`);
    };
  }
  math.import(disabled, { override: true });
  guardExpressionNamespace(math);
  rememberUnitNames(math);

  // What mathjs's own evaluate does (parse, compile, run), with the compiled code
  // kept. Compiled code holds no values of its own: every name is looked up in the
  // scope map of the run (an assignment writes there), and constants are plain
  // numbers and texts. What compiling decides ahead (which names are functions,
  // constants or units of this instance) cannot change once `import` and
  // `createUnit` are switched off. So a text always compiles to code that behaves
  // the same, and a failed parse fails the same way again.
  const compiled = new BoundedCache<string, EvalFunction | Error>(COMPILED_EXPRESSION_LIMIT);
  const compile = (expr: string): EvalFunction | Error => {
    let code = compiled.get(expr);
    if (code === undefined) {
      try {
        code = withExactIntegers(math, parse(expr), expr).compile();
      } catch (error) {
        code = error instanceof Error ? error : new Error(String(error));
      }
      compiled.set(expr, code);
    }
    return code;
  };
  return {
    evaluate: (expr, scope = {}) => {
      const code = compile(expr);
      if (code instanceof Error) throw code;
      // A fresh map per call: an assignment inside an expression must not leak
      // into the caller's scope record or into later expressions.
      const names = new Map<string, unknown>();
      for (const name of Object.keys(scope)) names.set(name, scope[name]);
      startLine(math);
      return code.evaluate(names);
    },
    math,
    currencies,
  };
}
