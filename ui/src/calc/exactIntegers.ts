import type { MathJsInstance, MathNode } from "mathjs";
import { INTEGER_FUNCTIONS, InexactIntegerError } from "./exactness";
import { chargeLine } from "./limits";

/**
 * Integer functions computed exactly. Numbers are doubles, so past 2^53 an integer function
 * computed in them may be plainly wrong (gcd(2^1000; 3^600) "finds" a divisor of 272 digits) and
 * such calls are refused (./exactness.ts). Where every input is an exact integer, the call is
 * computed again with big integers instead: an input is exact when it is a literal whose digits
 * survive the reading ("2^70", "1e20"; not "1180591620717411303425", which reads as 2^70), or the
 * result of exact steps on such inputs (+, -, *, a division without remainder, a power with a
 * whole exponent, the integer functions themselves). A value from another line or cell is a
 * double whose history is unknown, and counts as exact only within 2^53.
 *
 * The answer is then a double again (the nearest one), shown by the display rules; refused stay
 * the calls with an input that cannot be exact.
 */

/** Longest exact intermediate value, in bits: far more than a double can show, and quick to work with. */
export const EXACT_BITS = 4096;

type Exact = bigint | bigint[];

/** Names a note's scope and a function's parameters give to values. */
interface Names {
  scope: { has(name: string): boolean; get(name: string): unknown };
  args: Record<string, unknown>;
  literals: LiteralCheck;
}

/** Tells whether a number constant of the expression is read exactly from its text. */
type LiteralCheck = (value: number) => boolean;

function bitLength(x: bigint): number {
  if (x === 0n) return 0;
  // Within a double's range the conversion tells the length without writing the digits out.
  const near = Math.abs(Number(x));
  if (near < 2 ** 1000) return Math.floor(Math.log2(near)) + 1;
  const hex = (x < 0n ? -x : x).toString(16);
  return hex.length * 4 - Math.clz32(parseInt(hex[0], 16)) + 28;
}

class NotExact extends Error {}
const notExact = (): never => {
  throw new NotExact();
};

/**
 * The line's work meter: each exact step is charged like the calculator's own steps, so that a
 * line of many exact calls stops at the line's budget as any other line does.
 */
let meter: ((units: number) => void) | null = null;

/** Work units of one step on big integers: a call, and the length of the value it makes. */
const STEP = 20;
const PER_WORD = 10;

/** The value, or a refusal when it is longer than the exact values may grow; charges the step. */
function fit(x: bigint): bigint {
  const bits = bitLength(x);
  meter?.(STEP + PER_WORD * Math.ceil(bits / 32));
  return bits > EXACT_BITS ? notExact() : x;
}

const abs = (x: bigint) => (x < 0n ? -x : x);

function gcd2(a: bigint, b: bigint): bigint {
  a = abs(a);
  b = abs(b);
  while (b !== 0n) [a, b] = [b, fit(a % b)];
  return a;
}

function xgcd(a: bigint, b: bigint): bigint[] {
  // The same steps (and so the same coefficients) as mathjs's own on integers.
  let x = 0n;
  let lastx = 1n;
  let y = 1n;
  let lasty = 0n;
  while (b !== 0n) {
    const q = a / b;
    const r = fit(a - q * b);
    [x, lastx] = [fit(lastx - q * x), x];
    [y, lasty] = [lasty - q * y, y];
    a = b;
    b = r;
  }
  return a < 0n ? [-a, -lastx, -lasty] : [a, a !== 0n ? lastx : 0n, lasty];
}

/** The remainder with the sign of the divisor, as mathjs's mod: mod(x; 0) is x. */
function mod(x: bigint, y: bigint): bigint {
  if (y === 0n) return x;
  const r = x % y;
  return r !== 0n && r < 0n !== y < 0n ? r + y : r;
}

/** log2 of n!, from Stirling's formula (a little above the true value). */
function factorialBits(n: number): number {
  return n < 2 ? 0 : n * Math.log2(n / Math.E) + 0.5 * Math.log2(2 * Math.PI * n) + 1;
}

/** The product from + 1 … to, when it fits the exact values. */
function product(from: bigint, to: bigint): bigint {
  let p = 1n;
  for (let i = from + 1n; i <= to; i++) p = fit(p * i);
  return p;
}

function factorial(n: bigint): bigint {
  if (n < 0n) return notExact();
  if (factorialBits(Number(n)) > EXACT_BITS + 64) return notExact();
  return product(1n, n);
}

/** n over k, computed from the smaller side; k outside 0 … n is refused. */
function choose(n: bigint, k: bigint): bigint {
  if (k < 0n || n < 0n || k > n) return notExact();
  if (n - k < k) k = n - k;
  // Each step's quotient is itself a binomial number, so the division leaves no remainder.
  let c = 1n;
  for (let i = 1n; i <= k; i++) c = fit((c * (n - k + i)) / i);
  return c;
}

function stirlingS2(n: bigint, k: bigint): bigint {
  if (n < 0n || k < 0n) return notExact();
  if (k > n) return 0n;
  if (n === 0n) return 1n;
  if (k === 0n) return 0n;
  if (Number(n) * Math.log2(Number(k)) > EXACT_BITS + 64) return notExact();
  // k! S(n, k) = Σ (-1)^j C(k, j) (k - j)^n
  let sum = 0n;
  let binomial = 1n;
  for (let j = 0n; j <= k; j++) {
    const term = fit(binomial * (k - j) ** n);
    sum += j % 2n === 0n ? term : -term;
    binomial = (binomial * (k - j)) / (j + 1n);
  }
  return fit(sum / product(1n, k));
}

function bellNumber(n: bigint): bigint {
  if (n < 0n) return notExact();
  // The Bell triangle: each row starts with the last entry of the row before.
  let row = [1n];
  for (let i = 0n; i < n; i++) {
    const next = [row[row.length - 1]];
    for (const x of row) next.push(fit(next[next.length - 1] + x));
    row = next;
  }
  return row[0];
}

function shift(x: bigint, by: bigint, left: boolean): bigint {
  if (by < 0n) return notExact();
  if (!left) return x >> by;
  return by + BigInt(bitLength(x)) > BigInt(EXACT_BITS) ? notExact() : fit(x << by);
}

const integer = (x: Exact): bigint => (typeof x === "bigint" ? x : notExact());

/** The integer functions on exact integers, each as mathjs answers for small integers. */
const functions: Record<string, (args: Exact[]) => Exact> = {
  gcd: (args) => (args.length < 2 ? notExact() : args.map(integer).reduce(gcd2)),
  lcm: (args) =>
    args.length < 2
      ? notExact()
      : args.map(integer).reduce((a, b) => (a === 0n || b === 0n ? 0n : fit(abs((a / gcd2(a, b)) * b)))),
  xgcd: ([a, b, ...rest]) => (rest.length > 0 || b === undefined ? notExact() : xgcd(integer(a), integer(b))),
  invmod: ([a, b, ...rest]) => {
    if (rest.length > 0 || b === undefined) return notExact();
    const m = integer(b);
    // mathjs answers NaN here, which shows no result; so does a refusal.
    if (m === 0n) return notExact();
    const [g, inverse] = xgcd(mod(integer(a), m), m);
    return g === 1n ? mod(inverse, m) : notExact();
  },
  mod: ([x, y, ...rest]) => (rest.length > 0 || y === undefined ? notExact() : mod(integer(x), integer(y))),
  factorial: ([n, ...rest]) => (rest.length > 0 ? notExact() : factorial(integer(n))),
  combinations: ([n, k, ...rest]) => (rest.length > 0 || k === undefined ? notExact() : choose(integer(n), integer(k))),
  combinationsWithRep: ([n, k, ...rest]) => {
    if (rest.length > 0 || k === undefined) return notExact();
    const [a, b] = [integer(n), integer(k)];
    return a < 1n || b < 0n ? notExact() : choose(a + b - 1n, b);
  },
  permutations: ([n, k, ...rest]) => {
    if (rest.length > 0) return notExact();
    const a = integer(n);
    if (k === undefined) return factorial(a);
    const b = integer(k);
    if (a < 0n || b < 0n || b > a) return notExact();
    return product(a - b, a);
  },
  multinomial: ([list, ...rest]) => {
    if (rest.length > 0 || !Array.isArray(list) || list.some((x) => x < 0n)) return notExact();
    // The product of binomials of the running sums: no factorial larger than the answer.
    let sum = 0n;
    let result = 1n;
    for (const x of list) {
      sum += x;
      result = fit(result * choose(sum, x));
    }
    return result;
  },
  catalan: ([n, ...rest]) => {
    if (rest.length > 0) return notExact();
    const a = integer(n);
    return a < 0n ? notExact() : choose(2n * a, a) / (a + 1n);
  },
  stirlingS2: ([n, k, ...rest]) =>
    rest.length > 0 || k === undefined ? notExact() : stirlingS2(integer(n), integer(k)),
  bellNumbers: ([n, ...rest]) => (rest.length > 0 ? notExact() : bellNumber(integer(n))),
  composition: ([n, k, ...rest]) => {
    if (rest.length > 0 || k === undefined) return notExact();
    const [a, b] = [integer(n), integer(k)];
    return a < 1n || b < 1n ? notExact() : choose(a - 1n, b - 1n);
  },
  bitAnd: ([x, y, ...rest]) => (rest.length > 0 || y === undefined ? notExact() : integer(x) & integer(y)),
  bitOr: ([x, y, ...rest]) => (rest.length > 0 || y === undefined ? notExact() : integer(x) | integer(y)),
  bitXor: ([x, y, ...rest]) => (rest.length > 0 || y === undefined ? notExact() : integer(x) ^ integer(y)),
  bitNot: ([x, ...rest]) => (rest.length > 0 ? notExact() : ~integer(x)),
  leftShift: ([x, y, ...rest]) =>
    rest.length > 0 || y === undefined ? notExact() : shift(integer(x), integer(y), true),
  rightArithShift: ([x, y, ...rest]) =>
    rest.length > 0 || y === undefined ? notExact() : shift(integer(x), integer(y), false),
  // A logical shift of a negative number depends on a word width that big integers lack.
  rightLogShift: ([x, y, ...rest]) =>
    rest.length > 0 || y === undefined || integer(x) < 0n ? notExact() : shift(integer(x), integer(y), false),
};

function power(base: bigint, exponent: bigint): bigint {
  if (exponent < 0n) {
    if (base === 1n) return 1n;
    if (base === -1n) return exponent % 2n === 0n ? 1n : -1n;
    return notExact();
  }
  if (base === 0n || base === 1n) return exponent === 0n ? 1n : base;
  if (base === -1n) return exponent % 2n === 0n ? 1n : -1n;
  const near = Math.abs(Number(base));
  const baseBits = near < 2 ** 1000 ? Math.log2(near) : bitLength(base);
  if (baseBits * Number(exponent) > EXACT_BITS + 1) return notExact();
  return fit(base ** exponent);
}

/** A value a name stands for, exact only as a whole number within 2^53. */
function fromValue(value: unknown): bigint {
  if (typeof value === "bigint") return fit(value);
  return typeof value === "number" && Number.isSafeInteger(value) ? BigInt(value) : notExact();
}

type AnyNode = MathNode & Record<string, unknown>;

/** The exact value of an expression node, or a NotExact thrown where it has none. */
function exactValue(node: AnyNode, names: Names): Exact {
  switch (node.type) {
    case "ConstantNode": {
      const value = node.value;
      if (typeof value !== "number" || !Number.isInteger(value)) return notExact();
      return Number.isSafeInteger(value) || names.literals(value) ? BigInt(value) : notExact();
    }
    case "ParenthesisNode":
      return exactValue(node.content as AnyNode, names);
    case "ExactIntegerNode":
      return exactValue(node.node as AnyNode, names);
    case "SymbolNode": {
      const name = node.name as string;
      if (Object.hasOwn(names.args, name)) return fromValue(names.args[name]);
      return names.scope.has(name) ? fromValue(names.scope.get(name)) : notExact();
    }
    case "ArrayNode":
      return (node.items as AnyNode[]).map((item) => integer(exactValue(item, names)));
    case "OperatorNode": {
      const fn = node.fn as string;
      const args = (node.args as AnyNode[]).map((arg) => exactValue(arg, names));
      return operator(fn, args);
    }
    case "FunctionNode": {
      const callee = node.fn as AnyNode;
      const name = callee.type === "SymbolNode" ? (callee.name as string) : "";
      // A name the note gives a value of its own is no longer the function.
      if (!INTEGER_FUNCTIONS.has(name) || names.scope.has(name) || Object.hasOwn(names.args, name)) {
        return notExact();
      }
      return call(
        name,
        (node.args as AnyNode[]).map((arg) => exactValue(arg, names)),
      );
    }
    default:
      return notExact();
  }
}

/** The integer function of that name on exact values; isPrime has none (its work limit refuses it first). */
function call(name: string, args: Exact[]): Exact {
  return Object.hasOwn(functions, name) ? functions[name](args) : notExact();
}

function operator(fn: string, args: Exact[]): Exact {
  if (INTEGER_FUNCTIONS.has(fn)) return call(fn, args);
  const [a, b] = args.map(integer);
  switch (fn) {
    case "unaryMinus":
      return -a;
    case "unaryPlus":
      return a;
    case "add":
      return fit(a + b);
    case "subtract":
      return fit(a - b);
    case "multiply":
      return fit(a * b);
    case "divide":
      return b !== 0n && a % b === 0n ? a / b : notExact();
    case "pow":
      return power(a, b);
    default:
      return notExact();
  }
}

const EXPONENT_DIGITS = 4;

/** The exact integer a number literal's text stands for, or null when it is no integer. */
export function literalInteger(text: string): bigint | null {
  const parts = /^(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!parts || (parts[1] === "" && (parts[2] ?? "") === "")) return null;
  const fraction = parts[2] ?? "";
  const exponentText = parts[3] ?? "0";
  if (exponentText.replace(/^[+-]?0*/, "").length > EXPONENT_DIGITS) return null;
  let digits = (parts[1] + fraction).replace(/^0+(?=\d)/, "");
  let exponent = Number(exponentText) - fraction.length;
  while (exponent < 0 && digits.endsWith("0")) {
    digits = digits.slice(0, -1) || "0";
    exponent++;
  }
  if (exponent < 0) return digits === "0" ? 0n : null;
  return BigInt(digits) * 10n ** BigInt(exponent);
}

// Number literals as mathjs reads them: digits with a point and an exponent. Digits inside names
// or texts are found as well, which can only make a value count as inexact, never the reverse.
const NUMBER_LITERAL = /(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/g;

/**
 * Which doubles past 2^53 the expression's literals give exactly: a value counts when every
 * literal that reads as it stands for exactly that integer.
 */
function literalCheck(expr: string): LiteralCheck {
  const exact = new Map<number, boolean>();
  for (const [text] of expr.matchAll(NUMBER_LITERAL)) {
    const value = Number(text);
    if (Number.isSafeInteger(value) || !Number.isFinite(value)) continue;
    const integerValue = Number.isInteger(value) ? literalInteger(text) : null;
    const same = integerValue !== null && integerValue === BigInt(value);
    exact.set(value, (exact.get(value) ?? true) && same);
  }
  return (value) => exact.get(value) === true;
}

function isIntegerCall(node: AnyNode): boolean {
  if (node.type === "OperatorNode") return INTEGER_FUNCTIONS.has(node.fn as string);
  if (node.type !== "FunctionNode") return false;
  const callee = node.fn as AnyNode;
  return callee.type === "SymbolNode" && INTEGER_FUNCTIONS.has(callee.name as string);
}

type Compiled = (scope: Names["scope"], args: Record<string, unknown>, context: unknown) => unknown;
type NodeClass = new () => MathNode;

/** The answer as the calculator's own values: a number, or a matrix for xgcd. */
function toValue(math: MathJsInstance, exact: Exact): unknown {
  if (typeof exact === "bigint") return Number(exact);
  return math.matrix(exact.map(Number));
}

const nodeClasses = new WeakMap<MathJsInstance, new (node: MathNode, literals: LiteralCheck) => MathNode>();

/** The node class that computes an integer call exactly when it is refused in doubles. */
function exactNodeClass(math: MathJsInstance) {
  let known = nodeClasses.get(math);
  if (known) return known;
  const Base = math.Node as unknown as NodeClass;
  class ExactIntegerNode extends Base {
    constructor(
      readonly node: MathNode,
      readonly literals: LiteralCheck,
    ) {
      super();
    }
    get type() {
      return "ExactIntegerNode";
    }
    _compile(namespace: unknown, argNames: unknown): Compiled {
      const inner = (this.node as unknown as { _compile(n: unknown, a: unknown): Compiled })._compile(
        namespace,
        argNames,
      );
      const { node, literals } = this;
      return (scope, args, context) => {
        try {
          return inner(scope, args, context);
        } catch (error) {
          if (!(error instanceof InexactIntegerError)) throw error;
          let exact: Exact;
          const outer = meter;
          meter = (units) => chargeLine(math, "exact integers", units);
          try {
            exact = exactValue(node as AnyNode, { scope, args: args ?? {}, literals });
          } catch (failure) {
            if (failure instanceof NotExact) throw error;
            throw failure;
          } finally {
            meter = outer;
          }
          return toValue(math, exact);
        }
      };
    }
    forEach(callback: (child: MathNode, path: string, parent: MathNode) => void) {
      callback(this.node, "node", this);
    }
    map(callback: (child: MathNode, path: string, parent: MathNode) => MathNode) {
      return new ExactIntegerNode(callback(this.node, "node", this), this.literals);
    }
    clone(): this {
      return new ExactIntegerNode(this.node, this.literals) as this;
    }
    _toString(options: unknown) {
      return this.node.toString(options as never);
    }
    _toTex(options: unknown) {
      return this.node.toTex(options as never);
    }
    _toHTML(options: unknown) {
      return this.node.toHTML(options as never);
    }
  }
  known = ExactIntegerNode as unknown as new (node: MathNode, literals: LiteralCheck) => MathNode;
  nodeClasses.set(math, known);
  return known;
}

/**
 * The expression's tree with every integer call set to be computed exactly when doubles refuse
 * it; the same tree when it holds none.
 */
export function withExactIntegers(math: MathJsInstance, tree: MathNode, expr: string): MathNode {
  let found = false;
  tree.traverse((node) => {
    found ||= isIntegerCall(node as AnyNode);
  });
  if (!found) return tree;
  const ExactIntegerNode = exactNodeClass(math);
  const literals = literalCheck(expr);
  const wrap = (node: MathNode): MathNode => {
    const mapped = node.map((child) => wrap(child));
    return isIntegerCall(node as AnyNode) ? new ExactIntegerNode(mapped, literals) : mapped;
  };
  return wrap(tree);
}
