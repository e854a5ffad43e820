import { describe, expect, it } from "vitest";
import { calcContext } from "./calculator";
import { evaluateExpression } from "./expression";
import { env, nb, shown, testRates } from "./testing";

const calc = calcContext(env());
const run = (expr: string, force = false, scope: Record<string, unknown> = {}) =>
  shown(evaluateExpression(expr, scope, calc, force).result);

describe("evaluateExpression: the gate", () => {
  it.each<[string, boolean, string | null]>([
    ["", true, null],
    ["milk", false, null],
    ["pi", false, null],
    ["pi", true, "3,141593"],
    ["today", false, "15.03.2026, вс"],
    ["Вчера", false, "14.03.2026, сб"],
    ["SUM()", false, "0"],
    ["сумм(2; 3)", false, "5"],
    ["2 + 2", false, "4"],
  ])("%j (forced: %s) → %j", (expr, force, expected) => {
    expect(run(expr, force)).toBe(expected);
  });
});

describe("evaluateExpression: dates", () => {
  it.each<[string, string | null]>([
    ["15.03.2026", "15.03.2026, вс"],
    ["04.10.2026 - 12.03.2026", "206 дней"],
    ["10.05.2026-01.05.2026", "9 дней"],
    ["31.02.2026", "!no-such-date"],
    ["31.02.2026 + 1", "!no-such-date"],
    ["15.03", "15,03"],
    ["15.03 + 2", "17,03"],
    // Full dates the grammar does not take must not be read as large numbers.
    ["15.03.2026 + 1", null],
    ["10.05.2026 – 01.05.2026", null],
    ["10.05.2026-01.05.2026 + 1", null],
    ["15.03.26 * 2", null],
    ["2026-03-15 + 1", null],
    ["today + 1", null],
    // Grouped numbers are no dates.
    ["1.234.567 + 1", "1_234_568"],
    ["12.500 * 2", "25_000"],
  ])("%j → %j", (expr, expected) => {
    expect(run(expr)).toBe(expected === null ? null : nb(expected));
  });

  it("gives a day count its number as value and plain digits as copy", () => {
    const outcome = evaluateExpression("01.03.2026 - 22.03.2026", {}, calc, false);
    expect(outcome).toEqual({ result: { kind: "value", value: "-21 день", copy: "-21" }, value: -21 });
  });
});

describe("evaluateExpression: never throws, never freezes", () => {
  it.each([
    "1:1e9",
    "zeros(1e5; 1e5)",
    "ones(1e9)",
    "range(1; 1e9)",
    "size(1:1e9)",
    "prod(1:1e8)",
    "identity(1e6)",
    "(((((",
    '"unterminated',
    "1e999999",
    "import({a: 1})",
    'config({number: "BigNumber"})',
    'evaluate("1+1")',
    'parse("1")',
    'createUnit("foo")',
    "f(x) = x^2",
    "[1, 2, 3]",
    "2 > 1",
    "1 + i",
    "x",
    "\u0000\uffff\ud800 1",
  ])("%j shows nothing", (expr) => {
    expect(evaluateExpression(expr, {}, calc, true).result).toEqual({ kind: "text" });
  });

  it("rewrites a text for each calculator's own currencies, also when met before", () => {
    const withRates = calcContext(env(null, testRates));
    for (let round = 0; round < 2; round++) {
      expect(shown(evaluateExpression("100 usd", {}, calc, false).result)).toBeNull();
      expect(shown(evaluateExpression("100 usd", {}, withRates, false).result)).toBe("100 $");
    }
  });

  it("leaves the caller's scope untouched by assignments", () => {
    const scope = { ref_b: 2 };
    expect(run("ref_b = 7", true, scope)).toBe("7");
    expect(scope).toEqual({ ref_b: 2 });
    expect(run("ref_b * 3", true, scope)).toBe("6");
  });

  it("keeps the instance unchanged after a refused configuration call", () => {
    run('config({number: "BigNumber"})', true);
    expect(evaluateExpression("0.1 + 0.2", {}, calc, false).value).toBe(0.1 + 0.2);
  });
});

describe("evaluateExpression: money", () => {
  it.each<[string, boolean, string | null]>([
    ["100 €", false, "100 €"],
    ["100 евро", false, "100 €"],
    ["100 eur", false, "100 €"],
    ["100 $", false, null],
    ["100 USD", false, null],
    ["100 $", true, "100 $"],
    ["100 usd", true, "100 $"],
    ["100 HUF", true, null],
    ["1000 € + IVA - IRPF", true, "1_060 €"],
    ["50 EUR + 20 USD", true, "66 €"],
    ["100 $ in €", true, "80 €"],
    ["15% от 200", true, "30"],
    ["ROUND(10,456 USD; 2)", true, "10,46 $"],
  ])("%j (rates loaded: %s) → %j", (expr, withRates, expected) => {
    const context = calcContext(env(null, withRates ? testRates : null));
    const result = shown(evaluateExpression(expr, {}, context, false).result);
    expect(result).toBe(expected === null ? null : nb(expected));
  });
});
