import type { Matrix } from "mathjs";
import { describe, expect, it } from "vitest";
import { createCalculator } from "./calculator";
import { lineWork, SizeLimitError } from "./limits";
import { evaluateNote } from "./note";
import { callsOfEveryFunction, enabledFunctionNames } from "./randomCalls";
import { env, shown } from "./testing";
import { LINE_WORK_BUDGET } from "./work";

const calc = createCalculator(null);

/**
 * True when the line was stopped by a limit. mathjs wraps errors thrown inside
 * a function that the line hands to map and the like; the spent work tells.
 */
function refused(expr: string): boolean {
  try {
    calc.evaluate(expr);
    return false;
  } catch (error) {
    return error instanceof SizeLimitError || lineWork(calc.math) > LINE_WORK_BUDGET;
  }
}

describe("the work budget of a line", () => {
  it.each([
    "expm(ones(316, 316))",
    "ones(316, 316)^100000",
    "ones(300, 300)^100",
    "pinv(ones(316, 316))",
    "inv(ones(200, 200) + identity(200))",
    "det(ones(316, 316))",
    "sqrtm(ones(40, 40) + identity(40))",
    "eigs(ones(100, 100) + identity(100))",
    "sort(random([100000]))",
    "setUnion(1:3000, random([500]))",
    "fft(1:100000)",
    "string(1:100000)",
    "isPrime(2^53 - 111)",
    "solveODE(f(t, y) = y, [0, 1e9], 1)",
    "map(1:1000, f(x) = det(ones(60, 60)))",
    "map(random([100000]), f(x) = x)",
    "std(1:1036, random([31, 31]), 2^21)",
    "ceil(random([5000, 2]))",
    "filter(1:100000, x > 5)",
    'or(1:100000, "1")',
    'or(random([200, 200]), "1")',
    'zeros(729, 3, "777777")',
    'range(true, "7777777777777", 3)',
    'multinomial(24, "7777777777")',
    "tanh(bignumber(1399826688050))",
    "sinh(bignumber(-100000.5))",
    "cosh(bignumber(1000000))",
    "and(1:86577, TEXT16439, f(x) = x + 1)",
    "or(1:36881, TEXT8065, 1000000 km)",
    "multiply(1:35724, TEXT3801, 224)",
    "setPowerset(1:14)",
    "random([50000, 2])",
    "forEach(random([215, 215]), 896547 km, f(x) = x + 1)",
    "filter(1:100000, 7, x > 5)",
  ])("%s gives no result instead of freezing the window", (line) => {
    // TEXTn: a text of n digits.
    const expr = line.replace(/TEXT(\d+)/, (_, n: string) => `"${"7".repeat(Number(n))}"`);
    expect(refused(expr)).toBe(true);
    expect(evaluateNote(expr.replaceAll(",", ";"), env()).results.map(shown)).toEqual([null]);
  });

  it.each([
    ["det(ones(50, 50) + identity(50))", 51],
    ["sum(ones(200, 200) + ones(200, 200))", 80000],
    ["round(det(inv([2, 1; 1, 3])) * 5)", 1],
    ["round(trace(expm(zeros(20, 20))))", 20],
    ["sum(sort(1:10000))", 50005000],
    ["isPrime(1000000007)", true],
    ["size(ones(60, 60)^3)[1]", 60],
    ["sum(map(1:1000, f(x) = x * 2))", 1001000],
    ["sum(filter(1:1000, x > 500))", 375250],
    ["1 and 0", false],
    ["0 or 2", true],
    ["1 or det(ones(316, 316))", true],
    ["number(tanh(bignumber(1000)))", 1],
    ["size(setPowerset(1:10))[1]", 1024],
    ["size(random([316, 316]))[1]", 316],
    ["size(random([10000, 2]))[1]", 10000],
    ["sum(filter(1:1000, 7, x > 500))", 375250],
    ['sum((1:1000) * "2")', 1001000],
  ])("%s still works", (expr, expected) => {
    expect(calc.evaluate(expr)).toEqual(expected);
    expect(lineWork(calc.math)).toBeLessThanOrEqual(LINE_WORK_BUDGET);
  });

  it("lets a solver run as long as its steps fit the budget", () => {
    const solution = calc.evaluate("solveODE(f(t, y) = y, [0, 1], 1, {maxStep: 0.01})") as { y: Matrix };
    const y = solution.y.toArray() as number[];
    expect(y.length).toBeGreaterThan(100);
    expect(y[y.length - 1]).toBeCloseTo(Math.E, 2);
  });

  it("counts the work of a whole line, not of each call alone", () => {
    expect(() => calc.evaluate("det(ones(150, 150))")).not.toThrow();
    expect(() =>
      calc.evaluate("det(ones(150, 150)) + det(ones(150, 150)) + det(ones(150, 150)) + det(ones(150, 150))"),
    ).toThrow(SizeLimitError);
    // The next line starts with the whole budget again.
    expect(() => calc.evaluate("det(ones(150, 150))")).not.toThrow();
  });

  it("keeps every random call of every function within the budget", () => {
    const names = enabledFunctionNames(calc);
    expect(names.length).toBeGreaterThan(200);
    let refused = 0;
    let answered = 0;
    for (const call of callsOfEveryFunction(names, 18, 10)) {
      try {
        calc.evaluate(call.line);
        answered++;
        expect(lineWork(calc.math), call.line).toBeLessThanOrEqual(LINE_WORK_BUDGET);
      } catch (error) {
        if (error instanceof SizeLimitError || lineWork(calc.math) > LINE_WORK_BUDGET) refused++;
      }
    }
    // The sizes grew far enough to reach the budget, and most calls still ran.
    expect(refused).toBeGreaterThan(50);
    expect(answered).toBeGreaterThan(300);
  }, 120_000);
});
