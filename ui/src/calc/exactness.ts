import type { MathJsInstance } from "mathjs";

/**
 * Integer functions answer about exact integers. A plain number past 2^53 is no
 * longer one: gcd(2^1000; 3^600) in doubles "finds" a divisor with 272 digits,
 * where the answer is 1. Such calls give no result. Big integers and fractions
 * are exact and pass, and so do big numbers within their 64 digits.
 */
export const INTEGER_FUNCTIONS: ReadonlySet<string> = new Set([
  "gcd",
  "lcm",
  "xgcd",
  "invmod",
  "mod",
  "factorial",
  "combinations",
  "combinationsWithRep",
  "permutations",
  "multinomial",
  "catalan",
  "stirlingS2",
  "bellNumbers",
  "composition",
  "isPrime",
  "bitAnd",
  "bitOr",
  "bitXor",
  "bitNot",
  "leftShift",
  "rightArithShift",
  "rightLogShift",
]);

/** Big numbers keep 64 significant digits: every integer below 10^64 is exact. */
const BIGNUMBER_EXACT_DIGITS = 64;

export class InexactIntegerError extends Error {}

function isPastExact(math: MathJsInstance, x: unknown): boolean {
  if (typeof x === "number") return Math.abs(x) > Number.MAX_SAFE_INTEGER;
  if (math.isBigNumber(x)) return !x.isFinite() || x.abs().toFixed(0).length > BIGNUMBER_EXACT_DIGITS;
  if (math.isMatrix(x)) return isPastExact(math, x.valueOf());
  if (Array.isArray(x)) return x.some((v) => isPastExact(math, v));
  return false;
}

/** Throws when an integer function gets or gives a number past exact precision. */
export function checkExact(math: MathJsInstance, name: string, values: unknown[]): void {
  if (values.some((v) => isPastExact(math, v))) {
    throw new InexactIntegerError(`${name}: number too large to be exact`);
  }
}
