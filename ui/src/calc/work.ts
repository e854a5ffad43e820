import type { MathJsInstance } from "mathjs";

/**
 * What one call of a function costs, in work units, judged from its arguments
 * before it runs. A note is evaluated on every keystroke on the window's only
 * thread, so every line has a budget of work (about 50 ms on a current desktop)
 * and a line that would spend more gives no result instead of freezing the
 * window.
 *
 * One unit is about 10 ns of mathjs on such a machine. The factors below were
 * measured on mathjs's own algorithms (typed dispatch on every scalar step is
 * what makes them slow); the benchmark bench/calc-budget.bench.ts prints the
 * worst line time the random line generator finds under these figures.
 */
export const LINE_WORK_BUDGET = 5_000_000;

/** The fixed cost of one call: dispatch, conversions, a small result. */
const CALL = 20;
/** Per entry of a plain element-wise step (+, .*, abs, comparisons). */
const ELEMENT = 10;
/**
 * Per entry of the arguments of any function without a model of its own. Set
 * high: a type error on a matrix argument alone takes about 10 µs per entry
 * (mathjs tries its conversions before it gives up).
 */
const UNKNOWN_ENTRY = 100;
/** Per scalar step of a dense matrix algorithm (multiply, LU, inverse). */
const DENSE_STEP = 2;
/** Per comparison of a sort. */
const COMPARISON = 16;
/** Per pair of entries that a set operation compares. */
const SET_PAIR = 30;
/** Per entry written as text (format, string, print). */
const TEXT_ENTRY = 1200;
/** Slowness of big numbers and fractions, of units and complex numbers, and of sparse matrices, against plain numbers. */
const DECIMAL_FACTOR = 400;
const OBJECT_FACTOR = 20;
const SPARSE_FACTOR = 40;
const TEXT_FACTOR = 40;
/**
 * Per character of a text read as a number, each time it is read: a text among values of a
 * collection is read again for every entry (multiply(1:35724; "77…" of 3,801 digits) took 0.3 s).
 */
const TEXT_CHAR = 0.5;
/** Per entry that map, filter and forEach hand to the line's function (about 300 ns). */
const PER_ENTRY_CALL = 60;
/** Per call of a function given by the line (mapSlices, matrixFromFunction...). */
export const CALLBACK = 200;

export type Cost = (args: unknown[], math: MathJsInstance) => number;

function dims(math: MathJsInstance, x: unknown): number[] {
  if (math.isMatrix(x)) return x.size();
  if (!Array.isArray(x)) return [];
  const out: number[] = [];
  let a: unknown = x;
  while (Array.isArray(a)) {
    out.push(a.length);
    if (a.length === 0) break;
    a = a[0];
  }
  return out;
}

/** How big one argument is, in entries: a matrix's entries, a text's characters, a big integer's words. */
export function entriesOf(math: MathJsInstance, x: unknown): number {
  if (math.isMatrix(x) || Array.isArray(x)) return dims(math, x).reduce((n, d) => n * d, 1);
  // A text where a number is wanted is read as one (a long one as a big or complex number) for each use.
  if (typeof x === "string") return x.length;
  // Turning a big integer into digits (for a result or for an error message) grows with the square of its length.
  if (typeof x === "bigint") return Math.ceil(bitLength(x) / 64) ** 2 / 64 + 1;
  if (math.isFraction(x)) return Math.ceil((bitLength(x.n) + bitLength(x.d)) / 64);
  return 1;
}

export function bitLength(x: bigint): number {
  if (x < 0n) x = -x;
  return x === 0n ? 0 : x.toString(16).length * 4;
}

const allEntries = (args: unknown[], math: MathJsInstance) => args.reduce((n: number, a) => n + entriesOf(math, a), 0);

/** The entry count of the element-wise result of the arguments (broadcast to one shape). */
function broadcastEntries(args: unknown[], math: MathJsInstance): number {
  const shapes = args.map((a) => dims(math, a)).filter((d) => d.length > 0);
  if (shapes.length === 0) return allEntries(args, math);
  const rank = Math.max(...shapes.map((s) => s.length));
  let n = 1;
  for (let i = 0; i < rank; i++) {
    n *= Math.max(...shapes.map((s) => s[s.length - rank + i] ?? 1));
  }
  return Math.max(n, allEntries(args, math));
}

function num(math: MathJsInstance, x: unknown): number {
  if (typeof x === "number") return x;
  if (typeof x === "bigint") return Number(x);
  if (typeof x === "string") return Number(x);
  if (math.isBigNumber(x) || math.isFraction(x)) return Number(x.toString());
  return NaN;
}

/** Side of the (square) matrix argument, or of the larger side of a rectangular one. */
function side(math: MathJsInstance, x: unknown): number {
  const d = dims(math, x);
  return d.length === 0 ? 1 : Math.max(...d);
}

const cube = (n: number) => n * n * n;

/** The largest sum of absolute values of a row of a matrix of numbers (NaN for anything else). */
function rowSumNorm(math: MathJsInstance, x: unknown): number {
  const rows = math.isMatrix(x) ? x.toArray() : x;
  if (!Array.isArray(rows)) return NaN;
  let norm = 0;
  for (const row of rows) {
    if (!Array.isArray(row)) return NaN;
    let sum = 0;
    for (const v of row) sum += typeof v === "number" ? Math.abs(v) : NaN;
    norm = Math.max(norm, sum);
  }
  return norm;
}

/** Work of a product of two matrices or vectors. */
function productCost(math: MathJsInstance, a: unknown, b: unknown): number {
  const da = dims(math, a);
  const db = dims(math, b);
  if (da.length === 0 || db.length === 0) return ELEMENT * Math.max(entriesOf(math, a), entriesOf(math, b));
  const rows = da.length === 2 ? da[0] : 1;
  const inner = da[da.length - 1];
  const cols = db.length === 2 ? db[1] : 1;
  return DENSE_STEP * rows * inner * cols + ELEMENT * (rows * cols + entriesOf(math, a) + entriesOf(math, b));
}

const elementWise: Cost = (args, math) => ELEMENT * broadcastEntries(args, math);
/** Functions of a square matrix that cost a fixed number of dense n³ passes. */
const cubic =
  (passes: number): Cost =>
  (args, math) =>
    DENSE_STEP * passes * cube(side(math, args[0])) + ELEMENT * allEntries(args, math);
const sorting =
  (perComparison: number): Cost =>
  (args, math) => {
    const n = entriesOf(math, args[0]);
    return perComparison * n * Math.max(1, Math.log2(n)) + ELEMENT * allEntries(args, math);
  };
const linear =
  (perEntry: number): Cost =>
  (args, math) =>
    perEntry * allEntries(args, math);

/**
 * Statistics over one collection are cheap per entry; given several values of
 * which one is a collection, mathjs broadcasts each against the others (std(282;
 * M) took 40 times as long as std(M)).
 */
const statistic =
  (perEntry: number): Cost =>
  (args, math) => {
    const collections = args.filter((a) => dims(math, a).length > 0).length;
    // Two collections among the values are set against each other entry by entry (std(1:1036; M31×31; 2) took a second).
    const crossed = collections > 1 ? 100 * pairs(args, math) : 0;
    return (args.length > 1 && collections > 0 ? 50 : 1) * perEntry * allEntries(args, math) + crossed;
  };

/**
 * Hyperbolic functions of a big number work at a precision that grows with the argument's
 * digits and sum a series whose length grows with its size: tanh(bignumber(1e5)) took a second
 * and tanh(bignumber(1.4e12)) would run for days. About 35 ms at 10,000.
 */
const hyperbolic: Cost = (args, math) => {
  const x = args[0];
  // Charged with the factor of big numbers on top (workCost).
  return math.isBigNumber(x) ? Math.max(ELEMENT, (3.5 / DECIMAL_FACTOR) * Math.abs(num(math, x)) ** 1.5) : ELEMENT;
};

/**
 * Per row of a random matrix: mathjs fills each row through calls of its own, which cost far
 * more than an entry (random([50000; 2]) took 80 ms where random([316; 316]), as many entries, 9).
 */
const RANDOM_ROW = 150;

/** Work of the rows of a random matrix of the given sizes, beyond the entries (charged as they are built). */
const randomRows: Cost = (args, math) => {
  const sizes = args[0];
  if (!math.isMatrix(sizes) && !Array.isArray(sizes)) return ELEMENT;
  const list = (math.isMatrix(sizes) ? sizes.toArray() : sizes).flat(Infinity).map((v) => Math.abs(num(math, v)));
  const rows = list.slice(0, -1).reduce((n, d) => n * Math.ceil(d), 1);
  return ELEMENT + RANDOM_ROW * (list.length > 1 ? rows : 0);
};

/** Work of a power of a square matrix: about two products per bit of the exponent. */
function matrixPower(args: unknown[], math: MathJsInstance): number | undefined {
  const [base, exponent] = args;
  if (dims(math, base).length !== 2) return undefined;
  const e = Math.abs(num(math, exponent));
  const products = Number.isFinite(e) && e >= 1 ? 2 * Math.ceil(Math.log2(e + 1)) : 1;
  return DENSE_STEP * products * cube(side(math, base));
}

/**
 * Costs of the functions whose work is not proportional to the size of their
 * arguments. Every other function costs UNKNOWN_ENTRY per argument entry, and
 * element-wise ones ELEMENT per result entry.
 */
const costs: Record<string, Cost> = {
  multiply: (args, math) => {
    let total = 0;
    for (let i = 1; i < args.length; i++) total += productCost(math, args[i - 1], args[i]);
    return total;
  },
  dot: linear(ELEMENT),
  kron: (args, math) => 8 * ELEMENT * args.reduce((n: number, a) => n * Math.max(1, entriesOf(math, a)), 1),
  pow: (args, math) => matrixPower(args, math) ?? ELEMENT * broadcastEntries(args, math),
  // LU-type passes: det and lup n³/3, inverse n³, pseudo-inverse several of those.
  det: cubic(0.3),
  lup: cubic(0.5),
  slu: cubic(1),
  lusolve: (args, math) => DENSE_STEP * 0.5 * cube(side(math, args[0])) + ELEMENT * allEntries(args, math),
  lsolve: (args, math) => DENSE_STEP * side(math, args[0]) ** 2 * side(math, args[1]),
  usolve: (args, math) => DENSE_STEP * side(math, args[0]) ** 2 * side(math, args[1]),
  lsolveAll: (args, math) => DENSE_STEP * 4 * side(math, args[0]) ** 2 * side(math, args[1]),
  usolveAll: (args, math) => DENSE_STEP * 4 * side(math, args[0]) ** 2 * side(math, args[1]),
  inv: cubic(3),
  divide: (args, math) =>
    dims(math, args[1]).length === 2
      ? cubic(3)([args[1]], math) + productCost(math, args[0], args[1])
      : elementWise(args, math),
  pinv: cubic(6),
  qr: cubic(12),
  // The norm of order 2 goes through eigenvalues.
  norm: (args, math) =>
    args.length > 1 && dims(math, args[0]).length === 2 ? cubic(30)(args, math) : linear(ELEMENT * 8)(args, math),
  // Scaling and squaring: the Padé step (a few products and one inverse), then one
  // squaring for each doubling of the matrix's norm.
  expm: (args, math) => {
    const squarings = Math.min(30, Math.max(0, Math.ceil(Math.log2(rowSumNorm(math, args[0]) + 1))) + 2);
    return cubic(2 * (20 + squarings))(args, math);
  },
  // Denman–Beavers: two inverses per iteration, up to a thousand iterations when it does not converge.
  sqrtm: cubic(1000 * 6),
  // QR iterations until convergence: ten times what they take on ordinary matrices.
  eigs: cubic(30),
  schur: cubic(30),
  sylvester: (args, math) => cubic(60)([args[0]], math) + cubic(60)([args[1]], math),
  lyap: cubic(120),
  random: randomRows,
  randomInt: randomRows,
  sinh: hyperbolic,
  cosh: hyperbolic,
  tanh: hyperbolic,
  sech: hyperbolic,
  csch: hyperbolic,
  coth: hyperbolic,
  // The subsets are ordered by size with a bubble sort: a comparison for every pair of them.
  setPowerset: (args, math) => 0.3 * 4 ** entriesOf(math, args[0]),
  sort: sorting(COMPARISON),
  setDistinct: sorting(COMPARISON * 2),
  // Set operations on two collections compare every entry of one with every entry of the other.
  setUnion: (args, math) => SET_PAIR * 3 * pairs(args, math) + sorting(COMPARISON * 4)(args, math),
  setIntersect: (args, math) => SET_PAIR * pairs(args, math) + sorting(COMPARISON * 4)(args, math),
  setDifference: (args, math) => SET_PAIR * pairs(args, math) + sorting(COMPARISON * 4)(args, math),
  setSymDifference: (args, math) => SET_PAIR * 2 * pairs(args, math) + sorting(COMPARISON * 4)(args, math),
  setIsSubset: (args, math) => SET_PAIR * pairs(args, math) + sorting(COMPARISON * 4)(args, math),
  setMultiplicity: linear(ELEMENT * 4),
  setCartesian: (args, math) => ELEMENT * 4 * args.reduce((n: number, a) => n * Math.max(1, entriesOf(math, a)), 1),
  median: (args, math) => (args.length > 1 ? 50 : 1) * sorting(COMPARISON)(args, math),
  quantileSeq: (args, math) => (args.length > 1 ? 50 : 1) * sorting(COMPARISON)(args, math),
  mad: (args, math) => (args.length > 1 ? 50 : 1) * sorting(COMPARISON * 2)(args, math),
  mode: linear(300),
  partitionSelect: sorting(COMPARISON),
  // Chirp-z for lengths that are no power of two: three transforms of twice the length, in complex numbers.
  fft: (args, math) => {
    const n = 4 * 2 ** Math.ceil(Math.log2(entriesOf(math, args[0]) + 1));
    return 800 * n * Math.log2(n);
  },
  ifft: (args, math) => {
    const n = 4 * 2 ** Math.ceil(Math.log2(entriesOf(math, args[0]) + 1));
    return 800 * n * Math.log2(n);
  },
  // Polynomial products in complex numbers, one factor per zero and pole.
  zpk2tf: (args, math) => 5000 * (entriesOf(math, args[0]) + entriesOf(math, args[1])) ** 2,
  // Numbers: each step of a table up to n; exact types: sums of ever longer fractions.
  bernoulli: (args, math) => {
    const n = Math.abs(num(math, args[0]));
    return typeof args[0] === "number" ? 600 * n : 15 * cube(n);
  },
  // One list of points: the distance of every pair.
  distance: (args, math) => {
    const points = args.length === 1 ? (dims(math, args[0])[0] ?? 1) : 1;
    return 50 * points * points + UNKNOWN_ENTRY * allEntries(args, math);
  },
  sum: statistic(ELEMENT * 2),
  prod: statistic(ELEMENT * 2),
  mean: statistic(ELEMENT * 2),
  max: statistic(ELEMENT * 2),
  min: statistic(ELEMENT * 2),
  cumsum: statistic(ELEMENT * 4),
  variance: statistic(ELEMENT * 4),
  std: statistic(ELEMENT * 4),
  // Element-wise, but about 10 µs an entry in mathjs (a tolerance test around each floor).
  mod: (args, math) => 100 * elementWise(args, math),
  // The response at each frequency (512 unless given) sums over every coefficient, in complex
  // numbers through typed dispatch (about 8 µs a term).
  freqz: (args, math) => {
    const last = args[2];
    const points =
      last === undefined ? 512 : dims(math, last).length > 0 ? entriesOf(math, last) : Math.abs(num(math, last));
    return 800 * (points || 1) * (entriesOf(math, args[0]) + entriesOf(math, args[1]));
  },
  // Rounding tests each entry against its neighbouring integers with the tolerances (8 to 15 µs an entry).
  round: (args, math) => 150 * elementWise(args, math),
  floor: (args, math) => 150 * elementWise(args, math),
  ceil: (args, math) => 150 * elementWise(args, math),
  fix: (args, math) => 150 * elementWise(args, math),
  // With a collection, mathjs finds each entry's divisor through several typed calls (about 100 µs an entry).
  gcd: (args, math) => (args.some((a) => dims(math, a).length > 0) ? 10_000 * allEntries(args, math) : 0),
  lcm: (args, math) => (args.some((a) => dims(math, a).length > 0) ? 10_000 * allEntries(args, math) : 0),
  // Each entry becomes a fraction first.
  num: linear(300),
  den: linear(300),
  bignumber: linear(200),
  fraction: linear(200),
  format: linear(TEXT_ENTRY),
  string: linear(TEXT_ENTRY),
  print: linear(TEXT_ENTRY),
  // Trial division up to the square root, six numbers at a step.
  isPrime: (args, math) => {
    const x = args[0];
    if (typeof x === "number" || typeof x === "bigint")
      return (Math.sqrt(Math.abs(Number(x))) / 3) * (typeof x === "bigint" ? 40 : 4);
    return linear(UNKNOWN_ENTRY)(args, math);
  },
  // One call of the line's function per entry (what that function calls is charged as it runs).
  map: (args, math) => PER_ENTRY_CALL * allEntries(args, math),
  forEach: (args, math) => PER_ENTRY_CALL * allEntries(args, math),
  filter: (args, math) => PER_ENTRY_CALL * allEntries(args, math),
  mapSlices: (args, math) => CALLBACK * allEntries(args, math),
  apply: (args, math) => CALLBACK * allEntries(args, math),
  matrixFromFunction: (args, math) =>
    CALLBACK *
    args
      .filter((a) => typeof a !== "function")
      .reduce(
        (n: number, a) =>
          n * Math.max(1, ...(dims(math, a).length ? [entriesOf(math, a)] : [Math.abs(num(math, a)) || 1])),
        1,
      ),
};

/** Element-wise functions: cheap per entry of the broadcast result. */
const ELEMENT_WISE = new Set([
  "add",
  "subtract",
  "dotMultiply",
  "dotDivide",
  "dotPow",
  "unaryMinus",
  "unaryPlus",
  "abs",
  "equal",
  "unequal",
  "larger",
  "largerEq",
  "smaller",
  "smallerEq",
  "compare",
  "and",
  "or",
  "not",
  "xor",
  "sign",
  "sqrt",
  "square",
  "cube",
  "exp",
  "log",
  "mod",
  "transpose",
  "ctranspose",
  "flatten",
  "reshape",
  "squeeze",
  "clone",
  "size",
  "concat",
  "matrix",
  "range",
  "ones",
  "zeros",
  "identity",
  "random",
  "subset",
  "index",
  "diag",
  "trace",
  "count",
  "SUM",
  "AVERAGE",
  "MIN",
  "MAX",
  "COUNT",
]);

/** Element-wise and copying functions that take several times the plain step per entry (measured: 200–800 ns). */
const SLOW_ELEMENT_WISE = new Set([
  "compare",
  "reshape",
  "squeeze",
  "concat",
  "subset",
  "index",
  "ctranspose",
  "trace",
  "SUM",
  "AVERAGE",
  "MIN",
  "MAX",
]);

/** Element-wise functions broadcast their arguments: their work follows the result, not the product of the argument sizes. */
export const isElementWise = (name: string) => ELEMENT_WISE.has(name);

/** How much slower than plain numbers one value is to work with. */
function valueFactor(math: MathJsInstance, x: unknown): number {
  if (math.isBigNumber(x) || math.isFraction(x) || typeof x === "bigint") return DECIMAL_FACTOR;
  if (math.isUnit(x) || math.isComplex(x)) return OBJECT_FACTOR;
  if (math.isSparseMatrix(x)) return SPARSE_FACTOR;
  if (math.isMatrix(x) || Array.isArray(x)) {
    let first: unknown = x;
    while (math.isMatrix(first) || Array.isArray(first)) {
      const array: unknown[] = math.isMatrix(first) ? (first.valueOf() as unknown[]) : first;
      if (array.length === 0) return 1;
      first = array[0];
    }
    return valueFactor(math, first);
  }
  return 1;
}

/**
 * The slowest kind of value among the arguments, as a factor on the work: an
 * element-wise step with a big number or a fraction in it converts every plain
 * number to a decimal (about 40 µs an entry).
 */
export function typeFactor(math: MathJsInstance, args: unknown[]): number {
  if (allPlainNumbers(args)) return 1;
  return args.reduce((f: number, a) => Math.max(f, valueFactor(math, a)), 1);
}

/**
 * Only plain numbers: the common call of a note or a table (cell_a * 2 + cell_b, SUM of a
 * range), whose work is known without looking at the arguments' types and shapes.
 */
function allPlainNumbers(args: unknown[]): boolean {
  for (const a of args) if (typeof a !== "number") return false;
  return true;
}

/** The work units one call of the named function costs with these arguments. */
export function workCost(math: MathJsInstance, name: string, args: unknown[]): number {
  const cost = costs[name];
  if (!cost && allPlainNumbers(args)) {
    // As below with a type factor of 1, no texts and no shapes: every argument is one entry.
    if (!ELEMENT_WISE.has(name)) return CALL + UNKNOWN_ENTRY * args.length;
    return CALL + (SLOW_ELEMENT_WISE.has(name) ? 8 : 1) * ELEMENT * args.length;
  }
  const factor = typeFactor(math, args);
  const texts = textReads(math, args);
  if (cost) return CALL + factor * cost(args, math) + texts;
  // A text among the arguments of an element-wise step is read as a number for every entry.
  if (ELEMENT_WISE.has(name)) {
    const slow = SLOW_ELEMENT_WISE.has(name) ? 8 : 1;
    const textFactor = args.some((a) => typeof a === "string") ? TEXT_FACTOR : 1;
    return CALL + slow * Math.max(factor, textFactor) * elementWise(args, math) + texts;
  }
  return CALL + factor * (UNKNOWN_ENTRY * allEntries(args, math) + ELEMENT * pairs(args, math)) + texts;
}

/** Work of reading the texts among the arguments as numbers once for every entry of the collections among them. */
function textReads(math: MathJsInstance, args: unknown[]): number {
  let chars = 0;
  let entries = 0;
  for (const a of args) {
    if (typeof a === "string") chars += a.length;
    else if (dims(math, a).length > 0) entries += entriesOf(math, a);
  }
  return chars > 0 && entries > 0 ? TEXT_CHAR * chars * entries : 0;
}

/** Entries of every pair of collections: functions that compare or combine them entry by entry. */
function pairs(args: unknown[], math: MathJsInstance): number {
  const sizes = args.filter((a) => dims(math, a).length > 0).map((a) => entriesOf(math, a));
  return sizes.length < 2 ? 0 : sizes.reduce((n, s) => n * s, 1);
}
