import type { MathJsInstance } from "mathjs";
import { checkExactArgs, checkExactResult, INTEGER_FUNCTIONS } from "./exactness";
import { isElementWise, LINE_WORK_BUDGET, typeFactor, workCost } from "./work";

/**
 * Size limits for what one expression may build. A note is evaluated on every
 * keystroke on the window's only thread, so a line such as "1:1e9" or
 * "zeros(1e5; 1e5)" must fail fast instead of allocating for seconds.
 *
 * Every function an expression can reach is wrapped (only in the expression
 * namespace, so mathjs's own internals keep the original typed functions):
 * - no single matrix argument may hold more than MAX_ELEMENTS entries;
 * - the product of the argument sizes may not exceed MAX_WORK, which bounds outer
 *   products, broadcasting, kron and matrix products alike;
 * - functions that build something large out of small numbers (sizes, counts,
 *   exponents) estimate their cost from those numbers first;
 * - every call is charged its work (./work.ts) against the budget of the line,
 *   and functions given by the line (map's, solveODE's) are charged per call.
 */

/** Largest matrix or range that one call may build or take. */
export const MAX_ELEMENTS = 100_000;
/** Largest product of argument sizes (≈ element operations) of one call. */
export const MAX_WORK = 1_000_000;
/** Longest big integer or fraction, in bits, that a power may produce. */
export const MAX_BITS = 100_000;

type Estimate = (args: unknown[], math: MathJsInstance) => number;

export class SizeLimitError extends Error {}

function isMatrixLike(math: MathJsInstance, x: unknown): boolean {
  return Array.isArray(x) || math.isMatrix(x);
}

/** Entry count of a matrix or rectangular array, in O(depth). */
function sizeOf(math: MathJsInstance, x: unknown): number {
  if (math.isMatrix(x)) return x.size().reduce((n: number, d: number) => n * d, 1);
  if (!Array.isArray(x)) return 1;
  let n = 1;
  let a: unknown = x;
  while (Array.isArray(a)) {
    n *= a.length;
    if (a.length === 0) return 0;
    a = a[0];
  }
  return n * sizeOf(math, a);
}

function toNum(math: MathJsInstance, x: unknown): number {
  if (typeof x === "number") return x;
  if (typeof x === "bigint" || typeof x === "boolean") return Number(x);
  // mathjs turns texts into numbers where a number is wanted: zeros(2, "1e9").
  if (typeof x === "string") return x.trim() === "" ? NaN : Number(x);
  if (math.isBigNumber(x) || math.isFraction(x)) return Number(x.toString());
  return NaN;
}

/** The plain values inside a size argument (a number, array or matrix of them). */
function values(math: MathJsInstance, x: unknown): number[] {
  if (math.isMatrix(x)) return values(math, x.toArray());
  if (Array.isArray(x)) return x.flatMap((v) => values(math, v));
  return [toNum(math, x)];
}

const product = (xs: number[]) => xs.reduce((p, x) => p * Math.max(0, Math.ceil(Math.abs(x))), 1);

/** The storage format that functions building matrices take as their last argument. */
const isFormat = (a: unknown) => a === "dense" || a === "sparse";

/**
 * Most dimensions a matrix may be given. mathjs builds a matrix of many dimensions
 * by recursion, one level per dimension: random(random([7743])) overflowed the stack
 * after a second even though it holds no entry.
 */
const MAX_DIMENSIONS = 32;

/** Product of sizes given as a list of dimensions (Infinity for too many of them). */
function dimensionProduct(sizes: number[]): number {
  return sizes.length > MAX_DIMENSIONS ? Infinity : product(sizes);
}

/**
 * Product of sizes listed in an array or matrix; a list longer than any allowed number of
 * dimensions is Infinity at once, without reading the values (randomInt(random([29329; 2]); 2)
 * spent longer reading them than building the matrix).
 */
function listedProduct(math: MathJsInstance, x: unknown): number {
  return sizeOf(math, x) > MAX_DIMENSIONS ? Infinity : dimensionProduct(values(math, x));
}

/** Product of sizes given as separate numbers or as one array or matrix. */
const sizeArgs: Estimate = (args, math) => {
  const sizes = args.filter((a) => !isFormat(a));
  if (sizes.length === 1 && isMatrixLike(math, sizes[0])) return listedProduct(math, sizes[0]);
  return dimensionProduct(sizes.map((a) => toNum(math, a)));
};

function rangeCount(args: unknown[], math: MathJsInstance): number {
  let start: unknown, end: unknown, step: unknown;
  // One text (and maybe whether to include the end) is the "start:step:end" form.
  if (typeof args[0] === "string" && (args.length === 1 || typeof args[1] === "boolean")) {
    const parts = args[0].split(":").map(Number);
    [start, end, step] = parts.length === 3 ? [parts[0], parts[2], parts[1]] : [parts[0], parts[1], 1];
  } else {
    [start, end, step = 1] = args;
  }
  let count: number;
  if (math.isUnit(start) || math.isUnit(end) || math.isUnit(step)) {
    const ratio = math.divide(math.subtract(end as never, start as never), step as never);
    count = typeof ratio === "number" ? ratio : toNum(math, ratio);
  } else {
    count = (toNum(math, end) - toNum(math, start)) / toNum(math, step);
  }
  // A step of the wrong sign is mathjs's to answer with []; a count that is no
  // number at all (a step of zero from zero) is refused by the caller.
  return Math.abs(count) + 1;
}

function bits(math: MathJsInstance, x: unknown): number {
  if (typeof x === "bigint") return (x < 0n ? -x : x).toString(2).length;
  if (math.isFraction(x)) return bits(math, x.n) + bits(math, x.d);
  return 0;
}

/** Cost estimates, in entries or steps, of the functions that can blow up. */
const estimates: Record<string, Estimate> = {
  range: rangeCount,
  zeros: sizeArgs,
  ones: sizeArgs,
  identity: (args, math) => {
    const sizes = args.filter((a) => !isFormat(a));
    const n = sizeArgs(sizes, math);
    return sizes.length === 1 && !isMatrixLike(math, sizes[0]) ? n * n : n;
  },
  random: (args, math) => (isMatrixLike(math, args[0]) ? listedProduct(math, args[0]) : 1),
  randomInt: (args, math) => (isMatrixLike(math, args[0]) ? listedProduct(math, args[0]) : 1),
  pickRandom: (args, math) => {
    const option = args[1] as { number?: unknown } | undefined;
    const n = typeof option === "object" && option !== null && !isMatrixLike(math, option) ? option.number : option;
    return n === undefined ? 1 : Math.abs(toNum(math, n));
  },
  resize: (args, math) => listedProduct(math, args[1]),
  matrixFromFunction: (args, math) => listedProduct(math, args[0]),
  nthRoots: (args, math) => (args.length > 1 ? Math.abs(toNum(math, args[1])) : 2),
  diag: (args, math) => {
    const x = args[0];
    const dims = math.isMatrix(x) ? x.size() : Array.isArray(x) ? [x.length] : [];
    if (dims.length !== 1) return sizeOf(math, x);
    const k = args.length > 1 && typeof args[1] !== "string" ? Math.abs(toNum(math, args[1])) : 0;
    return (dims[0] + k) ** 2;
  },
  setPowerset: (args, math) => 2 ** sizeOf(math, args[0]),
  // Assigning at an index grows the matrix or text up to that index.
  index: (args, math) => Math.max(0, ...args.flatMap((a) => values(math, a)).map(Math.abs)),
  combinations: (args, math) => {
    const [n, k] = args.map((a) => toNum(math, a));
    return Math.min(k, n - k);
  },
  combinationsWithRep: (args, math) => Math.abs(toNum(math, args[1])),
  permutations: (args, math) => Math.abs(toNum(math, args[args.length > 1 ? 1 : 0])),
  catalan: (args, math) => Math.abs(toNum(math, args[0])),
  bellNumbers: (args, math) => toNum(math, args[0]) ** 2,
  stirlingS2: (args, math) => Math.abs(toNum(math, args[0]) * toNum(math, args[1])),
  composition: (args, math) => Math.abs(toNum(math, args[0]) * toNum(math, args[1])),
  multinomial: (args, math) => values(math, args).reduce((s, v) => s + Math.abs(v), 0),
  // Plain numbers go through the gamma function; exact types loop up to n.
  factorial: (args, math) => (typeof args[0] === "number" ? 1 : Math.abs(toNum(math, args[0]))),
  gamma: (args, math) => (typeof args[0] === "number" ? 1 : Math.abs(toNum(math, args[0]))),
  format: (args, math) => {
    const option = args[1] as { precision?: unknown } | undefined;
    const p = typeof option === "object" && option !== null ? option.precision : option;
    return p === undefined ? 1 : Math.abs(toNum(math, p));
  },
};

/** Bits of a power of big integers or fractions, which grow with the exponent. */
function powBits(args: unknown[], math: MathJsInstance): number {
  const [base, exponent] = args;
  const b = bits(math, base);
  return b === 0 ? 0 : b * Math.abs(toNum(math, exponent));
}

/** Work units per entry of what the estimated functions build (a random matrix costs about 140 ns an entry). */
const BUILD_ENTRY = 30;

/** The work spent by the line being evaluated, per instance. */
const spentWork = new WeakMap<MathJsInstance, { units: number }>();

function meterOf(math: MathJsInstance): { units: number } {
  let meter = spentWork.get(math);
  if (meter === undefined) {
    meter = { units: 0 };
    spentWork.set(math, meter);
  }
  return meter;
}

/** Starts the work count of a new line. */
export function startLine(math: MathJsInstance): void {
  meterOf(math).units = 0;
}

/** Work units the current (or last) line of this instance has spent so far. */
export function lineWork(math: MathJsInstance): number {
  return meterOf(math).units;
}

/** Charges work done outside the wrapped functions to the line; throws past the line's budget. */
export function chargeLine(math: MathJsInstance, name: string, units: number): void {
  charge(math, name, units);
}

function charge(math: MathJsInstance, name: string, units: number): void {
  const meter = meterOf(math);
  meter.units += units;
  if (!(meter.units <= LINE_WORK_BUDGET)) throw new SizeLimitError(`${name}: too much work for one line`);
}

/**
 * Work units of one call of a function that the line hands to another function.
 * mathjs calls them from inside its own loops, where nothing else is measured.
 */
const callbackUnits: Record<string, number> = {
  mapSlices: 40,
  apply: 40,
  matrixFromFunction: 40,
  sort: 40,
  partitionSelect: 40,
  // Every call of the derivative comes with the solver's own step in typed arithmetic (~20 µs).
  solveODE: 2000,
};

/** The function with a charge on each call, keeping what mathjs reads from it (signatures, length). */
function metered(math: MathJsInstance, owner: string, fn: (...args: unknown[]) => unknown, units: number) {
  const signatures = (fn as { signatures?: Record<string, (...args: unknown[]) => unknown> }).signatures;
  const typed = math.typed as unknown as {
    (name: string, signatures: Record<string, (...args: unknown[]) => unknown>): (...args: unknown[]) => unknown;
    isTypedFunction: (x: unknown) => boolean;
  };
  if (typed.isTypedFunction(fn) && signatures) {
    const counted: Record<string, (...args: unknown[]) => unknown> = {};
    for (const [signature, body] of Object.entries(signatures)) {
      counted[signature] = function (this: unknown, ...args: unknown[]) {
        charge(math, owner, units);
        return body.apply(this, args);
      };
    }
    return typed(fn.name, counted);
  }
  const wrapper = function (this: unknown, ...args: unknown[]) {
    charge(math, owner, units);
    return fn.apply(this, args);
  };
  Object.defineProperty(wrapper, "length", { value: fn.length });
  return wrapper;
}

function checkCall(math: MathJsInstance, name: string, args: unknown[]): void {
  let work = 1;
  for (const a of args) {
    const n = typeof a === "object" && a !== null ? sizeOf(math, a) : 1;
    if (n > MAX_ELEMENTS) throw new SizeLimitError(`${name}: argument too large`);
    work *= Math.max(1, n);
    if (work > MAX_WORK && !isElementWise(name)) throw new SizeLimitError(`${name}: too much work`);
  }
  const estimate = estimates[name];
  let built = 0;
  if (estimate) {
    const cost = estimate(args, math);
    // NaN: sizes that are no numbers the estimate understands (a huge big integer over
    // another); mathjs may still read them as sizes, so they count as too large.
    if (!(cost <= MAX_ELEMENTS)) {
      throw new SizeLimitError(`${name}: result too large`);
    } else {
      built = cost;
    }
  }
  if ((name === "pow" || name === "dotPow") && powBits(args, math) > MAX_BITS) {
    throw new SizeLimitError(`${name}: result too large`);
  }
  charge(math, name, workCost(math, name, args) + BUILD_ENTRY * typeFactor(math, args) * built);
}

/**
 * Puts the size checks in front of every function that expressions of this
 * instance can call. Functions that receive unevaluated arguments (mathjs's
 * lazy "and", "or", "map" and the like) are measured as they evaluate them.
 */
export function guardExpressionNamespace(math: MathJsInstance): void {
  const namespace = (math as unknown as { expression: { mathWithTransform: Record<string, unknown> } }).expression
    .mathWithTransform;
  for (const name of Object.getOwnPropertyNames(namespace)) {
    const descriptor = Object.getOwnPropertyDescriptor(namespace, name)!;
    if (!descriptor.configurable) continue;
    let resolved = false;
    let value: unknown;
    // Resolving lazily keeps mathjs's lazy creation of functions: wrapping them
    // all at once would build every one of them for each calculator.
    Object.defineProperty(namespace, name, {
      configurable: true,
      enumerable: descriptor.enumerable,
      get() {
        if (!resolved) {
          const original = descriptor.get ? descriptor.get.call(namespace) : descriptor.value;
          value =
            typeof original !== "function"
              ? original
              : (original as { rawArgs?: boolean }).rawArgs
                ? guardLazy(math, name, original as LazyFunction)
                : guard(math, name, original as (...args: unknown[]) => unknown);
          resolved = true;
        }
        return value;
      },
    });
  }
}

type ArgumentNode = { compile: () => { evaluate: (scope: unknown) => unknown } };
type LazyFunction = ((args: ArgumentNode[], math: unknown, scope: unknown) => unknown) & { rawArgs?: boolean };

/**
 * Functions whose last argument mathjs reads as an expression of its own (the
 * function or condition of map, filter and forEach); the others are values.
 */
const EXPRESSION_LAST = new Set(["map", "filter", "forEach"]);
/**
 * Lazy functions that read only their first two arguments and ignore the rest: and(1:86577; "77…"; 1)
 * never evaluated its third, so a check waiting for it never came and the line ran for seconds.
 */
const TWO_VALUES = new Set(["and", "or", "bitAnd", "bitOr", "nullish"]);
/** Lazy functions that read their first argument and their last (the expression) and ignore the others. */
const FIRST_VALUE_ONLY = new Set(["forEach", "filter"]);

/** How many leading arguments of `count` the lazy function evaluates as values (the check waits for the last of them). */
function valuesRead(name: string, count: number): number {
  if (FIRST_VALUE_ONLY.has(name)) return count > 1 ? 1 : 0;
  if (EXPRESSION_LAST.has(name)) return count - 1;
  return TWO_VALUES.has(name) ? Math.min(2, count) : count;
}

/**
 * A lazy function measured on the values of its arguments: they are checked the
 * moment the last of them has been evaluated, before the function works on them.
 * One evaluated alone (the left side of an "or" that is true) is a single value.
 */
function guardLazy(math: MathJsInstance, name: string, fn: LazyFunction): LazyFunction {
  const exact = INTEGER_FUNCTIONS.has(name);
  const lazy: LazyFunction = function (this: unknown, args, mathArg, scope) {
    const valueCount = valuesRead(name, args.length);
    if (valueCount <= 0) return fn.call(this, args, mathArg, scope);
    const values: unknown[] = [];
    const measured = args.map((node, i): ArgumentNode => {
      if (i >= valueCount) return node;
      return {
        compile: () => {
          const code = node.compile();
          return {
            evaluate: (s: unknown) => {
              const v = code.evaluate(s);
              values[i] = v;
              if (i === valueCount - 1) {
                checkCall(math, name, values);
                if (exact) checkExactArgs(math, name, values);
              }
              return v;
            },
          };
        },
      };
    });
    return fn.call(this, measured, mathArg, scope);
  };
  lazy.rawArgs = true;
  return lazy;
}

function guard(math: MathJsInstance, name: string, fn: (...args: unknown[]) => unknown) {
  const units = callbackUnits[name];
  const exact = INTEGER_FUNCTIONS.has(name);
  return function guarded(this: unknown, ...args: unknown[]) {
    checkCall(math, name, args);
    if (exact) {
      checkExactArgs(math, name, args);
      const result = fn.apply(this, args);
      checkExactResult(math, name, result);
      return result;
    }
    if (units !== undefined) {
      args = args.map((a) =>
        typeof a === "function" ? metered(math, name, a as (...args: unknown[]) => unknown, units) : a,
      );
    }
    return fn.apply(this, args);
  };
}
