/**
 * Random calculator lines that call one function on arguments of a growing
 * size, for the work-budget property test and its benchmark. The same seed
 * always gives the same lines.
 */
import type { Calculator } from "./calculator";
import { disabledFunctions } from "./calculator";

/** A small seeded generator (mulberry32). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * The functions a line may call: every function of the expression namespace
 * but the switched-off ones and the type constructor, which takes no values.
 */
export function enabledFunctionNames(calculator: Calculator): string[] {
  const namespace = (calculator.math as unknown as { expression: { mathWithTransform: Record<string, unknown> } })
    .expression.mathWithTransform;
  const off = new Set<string>([...disabledFunctions, "typed"]);
  return Object.getOwnPropertyNames(namespace)
    .filter((name) => !off.has(name) && /^[a-z]/.test(name))
    .filter((name) => {
      try {
        return typeof namespace[name] === "function";
      } catch {
        return false;
      }
    })
    .sort();
}

/** One kind of argument, written as expression text for a size between 0 and 1. */
type ArgumentKind = (size: number) => string;

const grow = (size: number, max: number) => Math.max(1, Math.round(max ** size));
/** Square matrices up to the largest the size limits let one argument hold (316 × 316). */
const side = (size: number) => grow(size, 316);

export const argumentKinds: Record<string, ArgumentKind> = {
  small: (s) => String(grow(s, 1000)),
  large: (s) => String(grow(s, 1e18)),
  negative: (s) => `-${grow(s, 1e6)}.5`,
  power: (s) => `2^${grow(s, 1100)}`,
  vector: (s) => `random([${grow(s, 100_000)}])`,
  integers: (s) => `1:${grow(s, 100_000)}`,
  matrix: (s) => `random([${side(s)}, ${side(s)}])`,
  invertible: (s) => `identity(${side(s)}) * ${side(s)} + random([${side(s)}, ${side(s)}])`,
  tall: (s) => `random([${grow(s, 50_000)}, 2])`,
  sparse: (s) => `sparse(identity(${side(s)}))`,
  text: (s) => `"${"7".repeat(grow(s, 20_000))}"`,
  bigint: (s) => `bigint(3)^bigint(${grow(s, 300_000)})`,
  bignumber: (s) => `bignumber(${grow(s, 1e15)})`,
  fraction: (s) => `fraction(${grow(s, 1e9)}, 7)`,
  amount: (s) => `${grow(s, 1e6)} km`,
  complex: (s) => `${grow(s, 1000)} + 2i`,
  callback: () => "f(x) = x + 1",
  callback2: () => "f(a, b) = a - b",
  boolean: () => "true",
};

export type CallShape = { name: string; kinds: string[] };

/** Second and third arguments come from these kinds only, which keeps the search short. */
const LATER_KINDS = ["small", "negative", "vector", "matrix", "text", "bigint", "callback", "amount", "power"];

/**
 * The argument kinds each function accepts: every one- and two-argument shape
 * (and, unless told not to, three-argument shapes that extend an accepted two-argument one) that
 * gives a result at the smallest size.
 */
export function acceptedShapes(
  calculator: Calculator,
  names: readonly string[],
  { threeArguments = true }: { threeArguments?: boolean } = {},
): CallShape[] {
  const accepted: CallShape[] = [];
  const works = (name: string, kinds: string[]) => {
    try {
      calculator.evaluate(`${name}(${kinds.map((k) => argumentKinds[k](0)).join(", ")})`);
      return true;
    } catch {
      return false;
    }
  };
  for (const name of names) {
    for (const first of Object.keys(argumentKinds)) {
      if (works(name, [first])) accepted.push({ name, kinds: [first] });
      for (const second of LATER_KINDS) {
        if (!works(name, [first, second])) continue;
        accepted.push({ name, kinds: [first, second] });
        if (!threeArguments) continue;
        for (const third of LATER_KINDS) {
          if (works(name, [first, second, third])) accepted.push({ name, kinds: [first, second, third] });
        }
      }
    }
  }
  return accepted;
}

export type RandomCall = CallShape & { size: number; line: string };

/**
 * `count` calls of random accepted shapes, the size of the arguments growing
 * from nothing to the largest the size limits allow over the run; each
 * argument's size varies a little around the run's.
 */
export function randomCalls(shapes: readonly CallShape[], seed: number, count: number): RandomCall[] {
  const random = seededRandom(seed);
  const calls: RandomCall[] = [];
  for (let i = 0; i < count; i++) {
    const { name, kinds } = shapes[Math.floor(random() * shapes.length)];
    const size = (i + 1) / count;
    const args = kinds.map((k) => argumentKinds[k](Math.min(1, Math.max(0, size + (random() - 0.5) * 0.2))));
    calls.push({ name, kinds, size, line: `${name}(${args.join(", ")})` });
  }
  return calls;
}

/**
 * For every function, `perFunction` calls with one to three arguments of random
 * kinds, their size growing from the smallest to the largest over the calls.
 */
export function callsOfEveryFunction(names: readonly string[], seed: number, perFunction: number): RandomCall[] {
  const random = seededRandom(seed);
  const kindNames = Object.keys(argumentKinds);
  const calls: RandomCall[] = [];
  for (const name of names) {
    for (let i = 0; i < perFunction; i++) {
      const size = perFunction === 1 ? 1 : i / (perFunction - 1);
      const kinds = Array.from(
        { length: 1 + Math.floor(random() * 3) },
        () => kindNames[Math.floor(random() * kindNames.length)],
      );
      const line = `${name}(${kinds.map((k) => argumentKinds[k](size)).join(", ")})`;
      calls.push({ name, kinds, size, line });
    }
  }
  return calls;
}
