import { describe, expect, it } from "vitest";
import { normalizeNumbers, readNumber } from "./numbers";

describe("readNumber", () => {
  it.each([
    ["1'000'000", "1000000"],
    ["1.234.567", "1234567"],
    ["1.234,56", "1234.56"],
    ["1,234.56", "1234.56"],
    ["1,234,567", "1234567"],
    ["3.14", "3.14"],
    ["3.141", "3141"],
    ["0.141", "0.141"],
    ["0.500", "0.500"],
    ["00.500", "00500"],
    ["3,141", "3.141"],
    ["1.2.3", "123"],
    ["1,2.3,4", "1.23,4"],
    ["1\u00a0234,5", "1234.5"],
    ["1\u202f234\u20095", "12345"],
    ["42", "42"],
    ["10.5", "10.5"],
  ])("%j → %j", (run, form) => {
    expect(readNumber(run)).toBe(form);
  });
});

describe("normalizeNumbers", () => {
  it.each([
    // A whole expression grouped by ordinary blanks is one number.
    ["1 234 567,5", "1234567.5"],
    ["  -1 000  ", "-1000"],
    ["1 234.567", "1234567"],
    // Inside a longer expression blanks separate numbers.
    ["1 000 + 1", "1 000 + 1"],
    ["+1 000", "+1 000"],
    ["1 234 €", "1 234 €"],
    ["12 34", "12 34"],
    ["1\u00a0234 EUR * 2,5", "1234 EUR * 2.5"],
    ["SUM(10.200, 1,5)", "SUM(10200, 1.5)"],
    ["ROUND(2,345; 2)", "ROUND(2.345; 2)"],
    ["ref_ba + cell_a_b", "ref_ba + cell_a_b"],
    ["10% of 3.000", "10% of 3000"],
    ["x2y", "x2y"],
    ["", ""],
  ])("%j → %j", (expr, form) => {
    expect(normalizeNumbers(expr)).toBe(form);
  });
});
