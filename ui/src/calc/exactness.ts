import type { MathJsInstance } from "mathjs";

/**
 * Integer functions answer about exact integers. A plain number past 2^53 is no
 * longer one: gcd(2^1000; 3^600) in doubles "finds" a divisor with 272 digits,
 * where the answer is 1. Such calls are refused here, and computed again with big
 * integers where every input is exact (./exactIntegers.ts). Big integers and
 * fractions are exact and pass, and so do big numbers within their 64 digits.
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
  // NaN too: combinations(4000; 2000) in doubles is Infinity over Infinity.
  if (typeof x === "number") return !(Math.abs(x) <= Number.MAX_SAFE_INTEGER);
  if (math.isBigNumber(x)) return !x.isFinite() || x.abs().toFixed(0).length > BIGNUMBER_EXACT_DIGITS;
  if (math.isMatrix(x)) return isPastExact(math, x.valueOf());
  if (Array.isArray(x)) return x.some((v) => isPastExact(math, v));
  return false;
}

/** The bitwise functions, which work on plain numbers as 32-bit integers. */
const BITWISE = new Set(["bitAnd", "bitOr", "bitXor", "bitNot", "leftShift", "rightArithShift", "rightLogShift"]);
const SHIFTS = new Set(["leftShift", "rightArithShift", "rightLogShift"]);

const isInt32 = (x: number) => x >= -(2 ** 31) && x < 2 ** 31;

/** An integer number outside 32 bits, which a bitwise step on numbers would cut short. */
function isPastInt32(math: MathJsInstance, x: unknown): boolean {
  if (typeof x === "number") return Number.isInteger(x) && !isInt32(x);
  if (math.isMatrix(x)) return isPastInt32(math, x.valueOf());
  if (Array.isArray(x)) return x.some((v) => isPastInt32(math, v));
  return false;
}

/**
 * Whether a bitwise step on plain numbers loses bits: an input beyond 32 bits, a shift by
 * 32 places or more (JavaScript shifts by the count modulo 32), or a left shift that overflows.
 */
function cutsBits(math: MathJsInstance, name: string, args: unknown[]): boolean {
  if (args.some((v) => isPastInt32(math, v))) return true;
  if (!SHIFTS.has(name)) return false;
  const [x, by] = args;
  if (typeof by !== "number" || !Number.isInteger(by)) return false;
  if (by < 0 || by >= 32) return true;
  return name === "leftShift" && typeof x === "number" && Number.isInteger(x) && !isInt32(x * 2 ** by);
}

const inexact = (name: string) => new InexactIntegerError(`${name}: number too large to be exact`);

/** Throws when an integer function gets a number past exact precision (or past 32 bits for a bitwise one). */
export function checkExactArgs(math: MathJsInstance, name: string, args: unknown[]): void {
  if (args.some((v) => isPastExact(math, v)) || (BITWISE.has(name) && cutsBits(math, name, args))) {
    throw inexact(name);
  }
}

/** Throws when an integer function gives a number past exact precision. */
export function checkExactResult(math: MathJsInstance, name: string, result: unknown): void {
  // invmod answers NaN where there is no inverse: that NaN is its answer, not a lost one.
  if (name === "invmod" && Number.isNaN(result)) return;
  if (isPastExact(math, result)) throw inexact(name);
}
