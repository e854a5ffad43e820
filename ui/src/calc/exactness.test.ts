import { describe, expect, it } from "vitest";
import { createCalculator } from "./calculator";
import { evaluateNote } from "./note";
import { env, nb, shown } from "./testing";

const result = (line: string) => shown(evaluateNote(line, env()).results[0]);

describe("integer functions past exact precision", () => {
  it.each([
    "gcd(2^1000; 3^600)",
    "lcm(2^40; 3^30)",
    "mod(2^60; 7)",
    "2^60 % 7",
    "factorial(25)",
    "20!",
    "combinations(60; 30)",
    "permutations(30; 15)",
    "catalan(40)",
    "isPrime(2^61 - 1)",
    "bitXor(2^60; 1)",
    "bitAnd(2^60; 1)",
    "bitOr(1; 2^60)",
    "leftShift(2^60; 1)",
    "xgcd(2^70; 6)",
    "gcd(bignumber(10)^70; 4)",
    "gcd([12; 2^60]; 6)",
    "gcd(bigint(2)^1000; 4)",
  ])("%s gives no result", (line) => {
    expect(result(line)).toBeNull();
  });

  it.each([
    ["gcd(12; 18)", "6"],
    ["lcm(4; 6)", "12"],
    ["mod(17; 5)", "2"],
    ["17 % 5", "2"],
    ["bitAnd(12; 10)", "8"],
    ["mod(2^52; 7)", "2"],
    ["factorial(10)", nb("3_628_800")],
    ["5!", "120"],
    ["combinations(30; 15)", nb("155_117_520")],
    ["gcd(fraction(2)^1000; 4)", "4"],
    ["gcd(bignumber(10)^30; 4)", "4"],
  ])("%s is %s", (line, expected) => {
    expect(result(line)).toBe(expected);
  });

  it("computes with exact fractions of any size", () => {
    const calc = createCalculator(null);
    expect(String(calc.evaluate("gcd(fraction(2)^1000, fraction(3)^600)"))).toBe("1");
    expect(String(calc.evaluate("gcd(fraction(6)^100, fraction(4)^60)"))).toBe(String(2n ** 100n));
  });
});
