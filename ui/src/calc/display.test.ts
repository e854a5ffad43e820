import { describe, expect, it } from "vitest";
import { copyNumberText, formatMoneyAmount, formatNumber, roundSignificant } from "./display";
import { evaluateLines } from "./note";
import { env, nb, testRates } from "./testing";

describe("number texts", () => {
  it.each<[number, number | null, string, string]>([
    [4, null, "4", "4"],
    [1234.5, null, "1_234,5", "1234,5"],
    [-1000, null, "-1_000", "-1000"],
    [10 / 3, null, "3,333333", "3,33333333333"],
    [10 / 3, 2, "3,33", "3,33"],
    [1 / 8, 4, "0,1250", "0,125"],
    [10, 2, "10", "10"],
    [2.5, 0, "3", "3"],
    [-2.5, 0, "-3", "-3"],
    [0.1 + 0.2, null, "0,3", "0,3"],
    [1e21, null, "1_000_000_000_000_000_000_000", "1e+21"],
    [1e-7, null, "0", "1e-7"],
    [-1e-7, null, "-0", "-1e-7"],
    // A zero never shows a sign; a small negative number that shows as zero keeps its minus.
    [-0, null, "0", "0"],
    [-0, 2, "0", "0"],
    [-0.001, 2, "0", "0"],
    [1.5e-7, null, "0", "1,5e-7"],
    [0.000001, null, "0,000001", "0,000001"],
    // 1.005 is 1.00499999999999989… as a double: rounding judges that exact value.
    [1.005, 2, "1", "1"],
    [1.015625, 2, "1,02", "1,02"],
    [123456789.123456789, null, "123_456_789,123", "123456789,123"],
  ])("%d with decimals %j shows %j and copies %j", (x, k, value, copy) => {
    expect(formatNumber(x, k)).toBe(nb(value));
    expect(copyNumberText(x, k)).toBe(copy);
  });

  it.each([
    [2, "2"],
    [0.004, "0,00"],
    [1234.5, "1_234,50"],
    [10 / 3, "3,33"],
    [2.999, "3,00"],
    [-0.5, "-0,50"],
    [-0, "0"],
  ])("money %d shows %j", (x, text) => {
    expect(formatMoneyAmount(x)).toBe(nb(text));
  });

  it("rounds to 12 significant digits", () => {
    expect(roundSignificant(0.1 + 0.2)).toBe(0.3);
    expect(roundSignificant(123456789012345)).toBe(123456789012000);
  });
});

describe("what a line shows and copies", () => {
  const rows: [string, number | null, string | null, string | null][] = [
    ["2+2", null, "4", "4"],
    ["1 234,5", null, "1_234,5", "1234,5"],
    ["1 234 567", null, "1_234_567", "1234567"],
    ["-1 000", null, "-1_000", "-1000"],
    ["1 000 + 1", null, null, null],
    ["1 234 €", null, null, null],
    ["1\u00a0234 €", null, "1_234 €", "1234"],
    ["1'000'000", null, "1_000_000", "1000000"],
    ["1.234.567", null, "1_234_567", "1234567"],
    ["1.234,56", null, "1_234,56", "1234,56"],
    ["1,234.56", null, "1_234,56", "1234,56"],
    ["3.14", null, "3,14", "3,14"],
    ["3.141", null, "3_141", "3141"],
    ["0.141", null, "0,141", "0,141"],
    ["3,141", null, "3,141", "3,141"],
    ["1,234,567", null, "1_234_567", "1234567"],
    ["10/3", null, "3,333333", "3,33333333333"],
    ["10/3", 2, "3,33", "3,33"],
    ["1/8", 4, "0,1250", "0,125"],
    ["5 * 2", 2, "10", "10"],
    ["2,5 * 1", 0, "3", "3"],
    ["0.1 + 0.2", null, "0,3", "0,3"],
    ["10^21", null, "1_000_000_000_000_000_000_000", "1e+21"],
    ["1/10000000", null, "0", "1e-7"],
    ["-1/10000000", null, "-0", "-1e-7"],
    ["-5 * 0", null, "0", "0"],
    ["0 * -1", null, "0", "0"],
    ["ceil(-0.5)", null, "0", "0"],
    ["-0.001 * 1", 2, "0", "0"],
    ["0 € * -1", null, "0 €", "0"],
    ["-1 km * 0", null, "0 km", "0"],
    ["10 € / 3", null, "3,33 €", "3,33333333333"],
    ["10 € / 3", 0, "3,33 €", "3,33333333333"],
    ["150 €", null, "150 €", "150"],
    ["5 km + 300 m", null, "5,3 km", "5,3"],
    ["5 km + 300 m", 2, "5,30 km", "5,3"],
    ["5 km to m", null, "5_000 m", "5000"],
    ["01.03.2026", null, "01.03.2026, вс", "01.03.2026"],
    ['IF(1 > 0; "yes"; "no")', null, "yes", "yes"],
    ["IF(0; 1)", null, "", ""],
    ["2 > 1", null, null, null],
    ["1/0", null, null, null],
    ["1 km / 0", null, null, null],
    ["SQRT(-4)", null, null, null],
    ["SUM(10,20)", null, "10,2", "10,2"],
    ["SUM(1,2,3)", null, "123", "123"],
    ["SUM(10; 20)", null, "30", "30"],
    ["ROUND(2,345; 2)", null, "2,35", "2,35"],
    ["Rent: 1 234,5", null, "1_234,5", "1234,5"],
    ["Rent: 1 234 €", null, null, null],
    ["00.500", null, "500", "500"],
    ["0.500", null, "0,5", "0,5"],
    ["1 234.567", null, "1_234_567", "1234567"],
    ["+1 000", null, null, null],
    ["1.2.3", null, "123", "123"],
    ["1,2.3,4", null, null, null],
    ["0,004 €", null, "0,00 €", "0,004"],
    ["bignumber(1) / 4", null, "0,25", "0,25"],
    ["fraction(1; 3)", 2, "0,33", "0,33"],
    ["[1; 2]", null, null, null],
    ["5 km / h * 2", null, "10 km / h", "10"],
    ["2 €", null, "2 €", "2"],
  ];
  it.each(rows)("%j (decimals %j) shows %j and copies %j", (line, decimals, value, copy) => {
    const [result] = evaluateLines(line, env(decimals));
    if (value === null) {
      expect(result).toEqual({ kind: "text" });
    } else {
      expect(result).toEqual({ kind: "value", value: nb(value), copy });
    }
  });

  it.each([
    ["1234,5 $", "1_234,50 $", "1234,5"],
    ["100 CHF", "100 CHF", "100"],
    ["100 USD to RUB", "8_000 ₽", "8000"],
    ["3 £", "3 £", "3"],
  ])("with rates, %j shows %j and copies %j", (line, value, copy) => {
    expect(evaluateLines(line, env(2, testRates))[0]).toEqual({ kind: "value", value: nb(value), copy });
  });
});
