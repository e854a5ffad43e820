import type { MathJsInstance, Unit } from "mathjs";

type Body = (...args: unknown[]) => unknown;

// Scaled values that miss an integer or a half by less than this are taken as
// reaching it, so binary floating-point noise (1.005 × 100 = 100.49999999999999)
// does not decide the rounding.
const ROUNDING_ALLOWANCE = 1e-9;

type Step = (v: number) => number;

const roundSteps: Record<"ROUND" | "ROUNDUP" | "ROUNDDOWN", Step> = {
  // Math.round sends ties toward +∞; with the allowance pushed away from zero,
  // halves end up away from zero on both sides.
  ROUND: (v) => Math.round(v + Math.sign(v) * ROUNDING_ALLOWANCE),
  ROUNDUP: (v) => Math.sign(v) * Math.ceil(Math.abs(v) - ROUNDING_ALLOWANCE),
  ROUNDDOWN: (v) => Math.sign(v) * Math.floor(Math.abs(v) + ROUNDING_ALLOWANCE),
};

function arity(name: string, args: unknown[], min: number, max: number): void {
  if (args.length < min || args.length > max) {
    throw new Error(`${name} takes ${min === max ? min : `${min} to ${max}`} arguments`);
  }
}

/** The twelve functions, keyed by canonical name, bound to one mathjs instance. */
export function calcFunctionBodies(math: MathJsInstance): Record<string, Body> {
  const add = (a: unknown, b: unknown) => math.add(a as never, b as never) as unknown;
  const variadic =
    (fn: (...xs: never[]) => unknown) =>
    (...args: unknown[]) =>
      fn(...(args as never[]));

  /** Numbers as mathjs sees them; a text that is no number gives NaN. */
  function toNumber(x: unknown): number {
    if (typeof x === "number") return x;
    if (typeof x === "boolean") return Number(x);
    if (typeof x === "string") return x.trim() === "" ? NaN : Number(x.trim());
    if (math.isBigNumber(x) || math.isFraction(x) || typeof x === "bigint") {
      return math.number(x as never) as number;
    }
    return NaN;
  }

  function isFalsy(x: unknown): boolean {
    if (x === false || x === null || x === undefined || x === "") return true;
    if (typeof x === "number") return x === 0 || Number.isNaN(x);
    if (typeof x === "bigint") return x === 0n;
    if (math.isBigNumber(x) || math.isFraction(x)) {
      const n = math.number(x as never) as number;
      return n === 0 || Number.isNaN(n);
    }
    return false;
  }

  function rounding(name: keyof typeof roundSteps): Body {
    const g = roundSteps[name];
    return (...args) => {
      arity(name, args, 1, 2);
      const digits = args.length > 1 ? toNumber(args[1]) : 0;
      const f = 10 ** (Number.isNaN(digits) ? 0 : digits);
      // Without this a result such as ROUND(-0.2) would be shown as "-0".
      const scaled = (v: number) => g(v * f) / f + 0;
      const x = args[0];
      if (math.isUnit(x)) {
        const unit = (x as Unit).formatUnits();
        return math.unit(scaled((x as Unit).toNumber(unit)), unit);
      }
      return scaled(toNumber(x));
    };
  }

  return {
    SUM: (...args) => (args.length === 0 ? 0 : args.reduce((total, x) => add(total, x))),
    AVERAGE: variadic(math.mean),
    MIN: variadic(math.min),
    MAX: variadic(math.max),
    COUNT: (...args) => args.length,
    MEDIAN: variadic(math.median),
    ROUND: rounding("ROUND"),
    ROUNDUP: rounding("ROUNDUP"),
    ROUNDDOWN: rounding("ROUNDDOWN"),
    ABS: (...args) => {
      arity("ABS", args, 1, 1);
      return math.abs(args[0] as never);
    },
    SQRT: (...args) => {
      arity("SQRT", args, 1, 1);
      return math.sqrt(args[0] as never);
    },
    IF: (...args) => {
      arity("IF", args, 2, 3);
      return isFalsy(args[0]) ? (args.length > 2 ? args[2] : "") : args[1];
    },
  };
}
