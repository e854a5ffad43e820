import { describe, expect, it } from "vitest";
import { calcContext, COMPILED_EXPRESSION_LIMIT, createCalculator, ratesKey, type CalcEnv } from "./calculator";
import { SizeLimitError } from "./limits";
import type { ExchangeRates } from "./rates";

const RATES: ExchangeRates = { date: "2026-12-15", rates: { USD: 1.25, RUB: 100, GBP: 0.8, EUR: 2 } };
const calc = createCalculator(RATES);
const none = createCalculator(null);

/** Evaluates and reads the result as a plain string: "3", "2.5 EUR", "ERR". */
function run(expr: string, c = calc): string {
  try {
    const v = c.evaluate(expr);
    if (c.math.isUnit(v)) {
      const unit = v.formatUnits();
      return `${+v.toNumber(unit).toPrecision(12)} ${unit}`;
    }
    return typeof v === "number" ? String(+v.toPrecision(12)) : typeof v === "string" ? `"${v}"` : String(v);
  } catch {
    return "ERR";
  }
}

describe("createCalculator", () => {
  it("defines EUR and every well-formed positive rate, skipping the rest", () => {
    const c = createCalculator({
      date: "2026-01-01",
      rates: { USD: 1.1, usd: 1, US1: 2, CHF: 0, JPY: -3, EUR: 5, BTU: 7, GBP: 0.9 },
    });
    expect([...c.currencies].sort()).toEqual(["EUR", "GBP", "USD"]);
    expect(run("1 EUR to EUR", c)).toBe("1 EUR");
    // BTU is one of mathjs's own units: the rate is refused, the unit stays what it was.
    expect(run("1 BTU to J", c)).not.toBe("ERR");
  });

  it("knows only EUR without rates", () => {
    expect([...none.currencies]).toEqual(["EUR"]);
    expect(run("100 EUR", none)).toBe("100 EUR");
    expect(run("100 USD", none)).toBe("ERR");
  });

  it.each([
    ["100 USD to EUR", "80 EUR"],
    ["100 USD to RUB", "8000 RUB"],
    ["10 EUR + 5 USD", "14 EUR"],
    ["5 USD + 10 EUR", "17.5 USD"],
    ["EUR 2 * 3", "6 EUR"],
    ["10 EUR + 5 USD to RUB", "1400 RUB"],
    ["100 EUR - 10%", "90 EUR"],
    ["100 + 10%", "110"],
    ["200 - 15%", "170"],
    ["10 + 20 + 10%", "33"],
    ["10% + 100", "10"],
    ["50%", "0.5"],
    ["15% * 200", "30"],
    ["7 % 3", "1"],
    ["5 km to m", "5000 m"],
    ["1 + EUR", "ERR"],
    ["2 > 1", "true"],
    ["log(100, 10)", "2"],
  ])("%s = %s", (expr, expected) => {
    expect(run(expr)).toBe(expected);
  });
});

describe("the twelve functions", () => {
  it.each([
    ["SUM()", "0"],
    ["SUM(1, 2, 3)", "6"],
    ["SUM(10 EUR, 5 USD)", "14 EUR"],
    ["SUM(5 USD, 10 EUR)", "17.5 USD"],
    ["SUM(1, 2 EUR)", "ERR"],
    ["COUNT()", "0"],
    ['COUNT(1, "x", 2 EUR)', "3"],
    ["AVERAGE()", "ERR"],
    ["AVERAGE(2, 4)", "3"],
    ["AVERAGE(2 EUR)", "2 EUR"],
    ["MIN()", "ERR"],
    ["MIN(3, 1, 2)", "1"],
    ["MAX(1 EUR, 2 USD)", "2 USD"],
    ["MIN(3, NaN, 1)", "NaN"],
    ["MEDIAN()", "ERR"],
    ["MEDIAN(1, 3, 2, 4)", "2.5"],
    ["MEDIAN(5, 1, 3)", "3"],
    ["ROUND(2.345, 2)", "2.35"],
    ["ROUND(1.005, 2)", "1.01"],
    ["ROUND(-2.5)", "-3"],
    ["ROUND(2.5)", "3"],
    ["ROUND(1234, -2)", "1200"],
    ['ROUND(2.5, "x")', "3"],
    ["ROUND(10.456 USD, 2)", "10.46 USD"],
    ['ROUND("abc")', "NaN"],
    ["ROUND(1, 2, 3)", "ERR"],
    ["ROUNDUP(0.1 * 3, 1)", "0.3"],
    ["ROUNDUP(-1.21, 1)", "-1.3"],
    ["ROUNDUP(1.21, 1)", "1.3"],
    ["ROUNDDOWN(0.29, 2)", "0.29"],
    ["ROUNDDOWN(-1.29, 1)", "-1.2"],
    ["ROUNDDOWN(7.9 km)", "7 km"],
    ["ABS(-2 EUR)", "2 EUR"],
    ["ABS(1, 2)", "ERR"],
    ["SQRT(16)", "4"],
    ["SQRT(-4)", "2i"],
    ['IF(5 > 3, "yes", "no")', '"yes"'],
    ["IF(0, 1)", '""'],
    ["IF(0 EUR, 1, 2)", "1"],
    ['IF("", 1, 2)', "2"],
    ["IF(NaN, 1, 2)", "2"],
    ["IF(1, 2, 3 EUR + 1)", "ERR"],
  ])("%s = %s", (expr, expected) => {
    expect(run(expr)).toBe(expected);
  });

  it("rounds toward zero to a plain zero, never a negative zero", () => {
    for (const expr of ["ROUND(-0.2)", "ROUNDUP(0)", "ROUNDDOWN(-0.5)"]) {
      expect(Object.is(calc.evaluate(expr), 0)).toBe(true);
    }
  });
});

describe("what expressions may not do", () => {
  it.each([
    "import({x: 1})",
    'createUnit("foo")',
    'evaluate("1 + 1")',
    'parse("1")',
    'compile("1")',
    'simplify("x + x")',
    'derivative("x^2", "x")',
    'resolve("x")',
    'reviver("a", 1)',
    'config({number: "BigNumber", precision: 5})',
  ])("%s fails with a 'disabled' error", (expr) => {
    const name = expr.slice(0, expr.indexOf("("));
    expect(() => calc.evaluate(expr)).toThrow(`${name} is disabled in notes`);
  });

  it("keeps the instance's number type after a config attempt", () => {
    try {
      calc.evaluate('config({number: "BigNumber", precision: 5})');
    } catch {
      // expected
    }
    expect(calc.evaluate("1/3")).toBeCloseTo(1 / 3, 15);
  });

  it("never writes into the caller's scope", () => {
    const scope: Record<string, unknown> = { ref_a: 2 };
    expect(calc.evaluate("ref_b = ref_a * 3", scope)).toBe(6);
    expect(scope).toEqual({ ref_a: 2 });
    expect(() => calc.evaluate("ref_b")).toThrow();
  });

  it.each([
    "1:1e9",
    "range(1, 1e9)",
    'range("1:1e9")',
    "zeros(1e5, 1e5)",
    "ones([1e5, 1e5])",
    "identity(1e5)",
    "random([1e9])",
    "diag(1:50000)",
    "kron(1:2000, 1:2000)",
    "(1:5000)' * (1:5000)",
    "matrixFromFunction([1e5, 1e5], f(i) = 1)",
    "resize([1], [1e9])",
    "setPowerset(1:40)",
    "nthRoots(2, 1e8)",
    "combinations(2e9, 1e9)",
    "catalan(1e9)",
    "bellNumbers(1e5)",
    "factorial(bignumber(1e7))",
    "bigint(3)^bigint(1e9)",
    'format(2, {notation: "fixed", precision: 1e8})',
    "pickRandom([1, 2], 1e9)",
  ])("%s fails fast instead of building it", (expr) => {
    expect(() => calc.evaluate(expr)).toThrow(SizeLimitError);
  });

  it("refuses an assignment that would grow a value to a huge index", () => {
    expect(() => calc.evaluate('ref_a[1e9] = "x"', { ref_a: "ab" })).toThrow(SizeLimitError);
    expect(() => calc.evaluate("ref_a[1:1e9]", { ref_a: "ab" })).toThrow(SizeLimitError);
  });

  it.each([
    ["MAX(1:10)", "10"],
    ["AVERAGE(1:100)", "50.5"],
    ["sum(1:1000)", "[object Object]"],
    ["det([1, 2; 3, 4])", "-2"],
    ["dot(1:1000, 1:1000)", "333833500"],
    ["prod(1:5)", "120"],
    ["combinations(10, 3)", "120"],
    ["norm([3, 4])", "5"],
    ["size(zeros(300, 300))", "[object Object]"],
    ["MAX(map([1, 2], f(x) = x * 2))", "4"],
    ["COUNT(filter([1, 5, 9], f(x) = x > 3))", "1"],
    ["[4, 5, 6][2]", "5"],
    ["1 and 0", "false"],
    ["null ?? 2", "2"],
  ])("%s still works (%s)", (expr, expected) => {
    if (expected === "[object Object]") expect(() => calc.evaluate(expr)).not.toThrow();
    else expect(run(expr)).toBe(expected);
  });
});

describe("compiled expressions kept by the calculator", () => {
  it("runs a kept text anew with each scope, and no assignment outlives its run", () => {
    const c = createCalculator(null);
    for (let round = 0; round < 2; round++) {
      expect(c.evaluate("ref_a * 2", { ref_a: 3 })).toBe(6);
      expect(c.evaluate("ref_a * 2", { ref_a: 5 })).toBe(10);
      expect(c.evaluate("x = 4")).toBe(4);
      expect(() => c.evaluate("x")).toThrow();
      expect(run("f(y) = y ^ 2; f(3)", c)).toBe("[9]");
      expect(() => c.evaluate("f(2)")).toThrow();
      expect(run("[1, 2][1]", c)).toBe("1");
      expect(() => c.evaluate("2 +")).toThrow(SyntaxError);
    }
  });

  it("gives a new value each run, never one a previous caller holds", () => {
    const c = createCalculator(null);
    const first = c.evaluate("[1, 2]") as { set: (i: number[], v: number) => void };
    first.set([0], 9);
    expect(c.evaluate("[1, 2][1]")).toBe(1);
    const amount = c.evaluate("2 km");
    expect(c.evaluate("2 km")).not.toBe(amount);
  });

  it("stays right for texts dropped from the kept ones and compiled again", () => {
    const c = createCalculator(null);
    for (let i = 0; i <= COMPILED_EXPRESSION_LIMIT; i++) c.evaluate(`${i} + ref_a`, { ref_a: 1 });
    expect(c.evaluate("0 + ref_a", { ref_a: 2 })).toBe(2);
    expect(c.evaluate(`${COMPILED_EXPRESSION_LIMIT} + ref_a`, { ref_a: 2 })).toBe(COMPILED_EXPRESSION_LIMIT + 2);
  });

  it("tells units from other names however many names it has met", () => {
    const c = createCalculator(RATES);
    for (let i = 0; i < 300; i++) {
      expect(() => c.evaluate(`2 name${i}`)).toThrow();
      expect(c.evaluate(`ref_b${i} + 1`, { [`ref_b${i}`]: i })).toBe(i + 1);
    }
    expect(run("2 km + 300 m", c)).toBe("2.3 km");
    expect(run("5 cm to mm", c)).toBe("50 mm");
    expect(run("10 USD to EUR", c)).toBe("8 EUR");
    expect(() => c.evaluate("2 km_x")).toThrow();
    // Each calculator answers for its own units: one without rates knows no USD.
    expect(() => none.evaluate("10 USD")).toThrow();
  });
});

describe("calcContext", () => {
  const env = (rates: ExchangeRates | null, decimals?: number | null): CalcEnv => ({
    now: new Date(2026, 2, 15, 23, 30),
    rates,
    decimals,
  });
  const set = (date: string, n = 1): ExchangeRates => ({
    date,
    rates: Object.fromEntries(Array.from({ length: n }, (_, i) => [`U${String.fromCharCode(65 + i)}D`, 1 + i])),
  });

  it("keys rate sets by date and code count", () => {
    expect(ratesKey(null)).toBe("none");
    expect(ratesKey(set("2026-12-15", 3))).toBe("2026-12-15:3");
    expect(ratesKey({ date: "2026-12-15", rates: { usd: 1, EUR: 1 } })).toBe("2026-12-15:2");
  });

  it("shares one calculator per rate key and makes a new record each call", () => {
    const a = calcContext(env(set("2030-01-01", 2)));
    const b = calcContext(env({ date: "2030-01-01", rates: { XXA: 5, XXB: 6 } }));
    expect(b).not.toBe(a);
    expect(b.math).toBe(a.math);
    expect(b.currencies).toEqual(new Set(["EUR", "UAD", "UBD"]));
  });

  it("drops the calculator created first when a fifth rate set arrives", () => {
    const first = calcContext(env(set("2031-01-01"))).math;
    for (const d of ["2031-01-02", "2031-01-03", "2031-01-04"]) calcContext(env(set(d)));
    expect(calcContext(env(set("2031-01-01"))).math).toBe(first); // used last, but not re-inserted
    calcContext(env(set("2031-01-05")));
    expect(calcContext(env(set("2031-01-01"))).math).not.toBe(first);
  });

  it("takes today as UTC midnight of the local date and decimals or null", () => {
    const ctx = calcContext(env(null));
    expect(ctx.now.toISOString()).toBe("2026-03-15T00:00:00.000Z");
    expect(ctx.decimals).toBeNull();
    expect(calcContext(env(null, 2)).decimals).toBe(2);
  });
});
