import { describe, expect, it } from "vitest";
import { calcContext, createCalculator } from "./calculator";
import { evaluateExpression } from "./expression";
import { normalizeNumbers } from "./numbers";
import { normalizeExpression, rewriteTaxes } from "./rewrite";
import { testRates } from "./testing";

const withRates = createCalculator({ date: "2026-12-15", rates: { USD: 1.25, RUB: 100, GBP: 0.8, HUF: 400 } });
const noRates = createCalculator(null);

/** Collapses runs of blanks so the cases can be written plainly. */
const squash = (s: string) => s.replace(/\s+/g, " ").trim();

describe("normalizeExpression", () => {
  it.each([
    ["100 $ in €", "100 USD to EUR"],
    ["100 $ в €", "100 USD to EUR"],
    ["50 EUR + 20 USD", "50 EUR + 20 USD"],
    ["50 евро + 20 USD", "50 EUR + 20 USD"],
    ["500 рублей в евро", "500 RUB to EUR"],
    ["500 РУБЛЕЙ", "500 RUB"],
    ["100руб.", "100RUB"],
    ["100 руб. + 5 долл.", "100 RUB + 5 USD"],
    ["7 р. + 1", "7 RUB + 1"],
    ["7 р + 1", "7 р + 1"],
    ["10 рубли", "10 рубли"],
    ["трубля", "трубля"],
    ["10 × 3 − 2", "10 * 3 - 2"],
    ["5 – 3", "5 - 3"],
    ["5 — 3", "5 — 3"],
    ["8 ÷ 2", "8 / 2"],
    ["15% от 200", "15% * 200"],
    ["15 % OF 200", "15 % * 200"],
    ["100usd", "100USD"],
    ["100 huf", "100 huf"],
    ["100 rub в usd", "100 RUB to USD"],
    ["100 USD В RUB", "100 USD В RUB"],
    ["100 USD In RUB", "100 USD In RUB"],
    ["100 USD in RUBX", "100 USD in RUBX"],
    ['"$"', '" USD "'],
    ["1000 € + IVA - IRPF", "(1000 EUR) * 106 / 100"],
  ])("%s → %s", (input, output) => {
    expect(squash(normalizeExpression(input, withRates.currencies))).toBe(output);
  });

  it("upper-cases a lower-case code only when the calculator knows it", () => {
    expect(normalizeExpression("100 usd", noRates.currencies)).toBe("100 usd");
    expect(normalizeExpression("100 eur", noRates.currencies)).toBe("100 EUR");
    expect(normalizeExpression("100 usd_x", withRates.currencies)).toBe("100 usd_x");
  });
});

describe("rewriteTaxes", () => {
  it.each([
    ["1000 + IVA", "(1000) * 121 / 100"],
    ["1000 - IRPF", "(1000) * 85 / 100"],
    ["1000 + IVA 10%", "(1000) * 110 / 100"],
    ["1000 + iva + iva", "(1000) * 142 / 100"],
    ["1000 + IVA 10.5%", "(1000) * 110.5 / 100"],
    ["1000 + IVA 10.125%", "(1000) * 110.1250 / 100"],
    ["2 * 5 - 1 + IVA - IRPF 7 %", "(2 * 5 - 1) * 114 / 100"],
    ["+ IVA", "+ IVA"],
    ["1000 + IVA + 5", "1000 + IVA + 5"],
    ["(1000 + IVA) * 2", "(1000 + IVA) * 2"],
    ["1000 + IVA 10,5%", "1000 + IVA 10,5%"],
    ["1000 + IVAX", "1000 + IVAX"],
    ["1000 + IVA 10", "1000 + IVA 10"],
  ])("%s → %s", (input, output) => {
    expect(rewriteTaxes(input)).toBe(output);
  });
});

describe("rewritten expressions in the calculator", () => {
  const run = (expr: string, calc = withRates) => {
    try {
      const v = calc.evaluate(normalizeNumbers(normalizeExpression(expr, calc.currencies)));
      if (calc.math.isUnit(v)) {
        const unit = v.formatUnits();
        return `${+v.toNumber(unit).toPrecision(12)} ${unit}`;
      }
      return String(v);
    } catch {
      return "ERR";
    }
  };

  it.each([
    ["1000 + IVA", "1210"],
    ["1000 € + IVA - IRPF", "1060 EUR"],
    ["1000 + IVA 10.5%", "1105"],
    ["1000 + IVA 10.125%", "1101.25"],
    ["100 $ in €", "80 EUR"],
    ["500 рублей в евро", "5 EUR"],
    ["100руб.", "100 RUB"],
    ["15% от 200", "30"],
    ["5 − 3", "2"],
    ["5 — 3", "ERR"],
    ["100 USD В RUB", "ERR"],
    ["100 huf", "ERR"],
    ["100 HUF", "100 HUF"],
    ["+ IVA", "ERR"],
  ])("%s = %s", (expr, expected) => {
    expect(run(expr)).toBe(expected);
  });

  it.each([
    ["100 $", "ERR"],
    ["100 USD", "ERR"],
    ["100 €", "100 EUR"],
    ["100 евро", "100 EUR"],
    ["100 eur", "100 EUR"],
    ["100 usd", "ERR"],
  ])("without rates %s = %s", (expr, expected) => {
    expect(run(expr, noRates)).toBe(expected);
  });
});

describe("through the whole expression pipeline", () => {
  const context = calcContext({ now: new Date(2026, 2, 15, 12), rates: testRates });
  const show = (expr: string) => {
    const { result } = evaluateExpression(expr, {}, context, false);
    return result.kind === "value" ? result.value.replaceAll("\u00a0", " ") : result.kind;
  };

  it.each([
    ["1000 + IVA 10.125%", "1 101,25"],
    ["1000 + IVA 10.5%", "1 105"],
    ["1000 € + IVA - IRPF", "1 060 €"],
    ["100руб.", "100 ₽"],
    ["сумм(1; 2)", "3"],
    ["ОКРУГЛ(2,345; 2)", "2,35"],
    ['ЕСЛИ(5 > 3; "да"; "нет")', "да"],
    ["SUM(10; 20)", "30"],
    ['config({number: "BigNumber"; precision: 5})', "text"],
    ["1:1e9", "text"],
    ["zeros(1e5; 1e5)", "text"],
  ])("%s shows %s", (expr, expected) => {
    expect(show(expr)).toBe(expected);
  });
});
