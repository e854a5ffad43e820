import { describe, expect, it } from "vitest";
import { createCalculator } from "./calculator";
import { literalInteger } from "./exactIntegers";
import { evaluateLines, evaluateNote } from "./note";
import { env, nb, shown } from "./testing";

const result = (line: string) => shown(evaluateNote(line, env()).results[0]);

describe("integer functions past exact precision", () => {
  it.each([
    // The typed literal reads as 2^70: its last digit is lost.
    "mod(1180591620717411303425; 7)",
    "gcd(1180591620717411303425; 10)",
    "1180591620717411303425 mod 7",
    // Exact steps only: a quotient with a remainder is no integer.
    "mod(2^70 / 3; 7)",
    "mod(2^70 + 10%; 7)",
    // Values no exact integer stands behind.
    "mod(2^70 + 0.5; 7)",
    "gcd(2^60 * pi; 6)",
    "gcd(bignumber(10)^70; 4)",
    "gcd([12; 2^60]; 6)",
    "gcd(bigint(2)^1000; 4)",
    // Too long for exact work, or more work than a line may do.
    "mod(1000!; 7)",
    "factorial(100000)",
    "isPrime(2^61 - 1)",
    // No number to show.
    "xgcd(2^70; 6)",
  ])("%s gives no result", (line) => {
    expect(result(line)).toBeNull();
  });

  it.each([
    ["gcd(12; 18)", "6"],
    ["lcm(4; 6)", "12"],
    ["mod(17; 5)", "2"],
    ["17 % 5", "2"],
    ["-7 mod 3", "2"],
    ["mod(7; -3)", "-2"],
    ["bitAnd(12; 10)", "8"],
    ["bitNot(5)", "-6"],
    ["rightLogShift(-1; 0)", nb("4_294_967_295")],
    ["mod(2^52; 7)", "2"],
    ["factorial(10)", nb("3_628_800")],
    ["5!", "120"],
    ["combinations(30; 15)", nb("155_117_520")],
    ["gcd(fraction(2)^1000; 4)", "4"],
    ["gcd(bignumber(10)^30; 4)", "4"],
    // Exact answers past 2^53, shown rounded to 12 digits like every number.
    ["mod(2^70; 7)", "2"],
    ["mod(-(2^70); 7)", "5"],
    ["mod(2^60; 7)", "1"],
    ["2^60 % 7", "1"],
    ["2^70 mod 1000", "424"],
    ["235 mod 1e20", "235"],
    ["1e20 mod 7", "2"],
    ["mod(2.5e20; 7)", "5"],
    ["mod(2^70 / 4; 7)", "4"],
    ["mod(3 * 2^60 - 2^61; 7)", "1"],
    ["gcd(2^60; 6)", "2"],
    ["gcd(2^1000; 3^600)", "1"],
    ["gcd(2^80; 2^70; 2^75 * 3)", nb("1_180_591_620_720_000_000_000")],
    ["lcm(2^40; 3^30)", nb("226_379_693_794_000_000_000_000_000")],
    ["19!", nb("121_645_100_409_000_000")],
    ["factorial(25)", nb("15_511_210_043_300_000_000_000_000")],
    ["mod(400!; 401)", "400"],
    ["mod(22! + 1; 23)", "0"],
    ["combinations(60; 30)", nb("118_264_581_565_000_000")],
    ["permutations(30; 15)", nb("202_843_204_932_000_000_000")],
    ["catalan(40)", nb("2_622_127_042_280_000_000_000")],
    ["bitAnd(2^60; 1)", "0"],
    ["bitXor(2^60 + 3; 2^60)", "3"],
    ["mod(bitOr(1; 2^60); 2^60)", "1"],
    ["leftShift(2^60; 1) / 2^61", "1"],
    // Plain numbers lose bits past 32 in bitwise steps: computed exactly instead.
    ["bitAnd(2^40; 2^40)", nb("1_099_511_627_780")],
    ["bitAnd(2^40 + 5; 7)", "5"],
    ["leftShift(1; 40) / 2^40", "1"],
    ["rightArithShift(2^40; 38)", "4"],
    ["invmod(3; 2^61 - 1) * 3 mod (2^61 - 1)", "1"],
    // No inverse: mathjs's NaN stays its answer.
    ["IF(isNaN(invmod(2; 4)); 1; 0)", "1"],
    ["combinations(4000; 2000) mod 7", "0"],
  ])("%s is %s", (line, expected) => {
    expect(result(line)).toBe(expected);
  });

  it("copies an exact answer by the same rules as it shows it", () => {
    expect(evaluateLines("19!", env())[0]).toEqual({
      kind: "value",
      value: nb("121_645_100_409_000_000"),
      copy: "121645100409000000",
    });
    expect(evaluateLines("mod(2^70; 7)", env(2))[0]).toEqual({ kind: "value", value: "2", copy: "2" });
  });

  it("reads a value given by name (a line, a cell) as exact only within 2^53", () => {
    const calc = createCalculator(null);
    // 2^70 may stand for 1180591620717411303425 typed elsewhere.
    expect(() => calc.evaluate("mod(a, 7)", { a: 2 ** 70 })).toThrow();
    expect(calc.evaluate("mod(b * b, 7)", { b: 2 ** 40 })).toBe(4);
    expect(calc.evaluate("gcd(c, 2^60)", { c: 6 })).toBe(2);
  });

  it("computes with exact fractions of any size", () => {
    const calc = createCalculator(null);
    expect(String(calc.evaluate("gcd(fraction(2)^1000, fraction(3)^600)"))).toBe("1");
    expect(String(calc.evaluate("gcd(fraction(6)^100, fraction(4)^60)"))).toBe(String(2n ** 100n));
  });

  it("computes integer calls exactly inside functions, conditions and lazy calls", () => {
    const calc = createCalculator(null);
    expect(String(calc.evaluate("f(x) = mod(x^5, 7); f(2^14)"))).toBe("[2]");
    expect(calc.evaluate("2 > 1 ? mod(2^70, 7) : 0")).toBe(2);
    expect(calc.evaluate("bitAnd(2^70 + 2^3, 2^70 + 2^3) / 2^70")).toBe(1);
    expect(calc.evaluate("2^70 & 2^3")).toBe(0);
  });
});

describe("number literals read exactly", () => {
  it.each<[string, bigint | null]>([
    ["1180591620717411303425", 1180591620717411303425n],
    ["1e20", 10n ** 20n],
    ["2.5e20", 25n * 10n ** 19n],
    ["1.50e1", 15n],
    ["120e-1", 12n],
    ["0.000", 0n],
    ["007", 7n],
    ["1.5", null],
    ["1e-3", null],
    ["1e99999", null],
  ])("%s is %s", (text, value) => {
    expect(literalInteger(text)).toBe(value);
  });
});
