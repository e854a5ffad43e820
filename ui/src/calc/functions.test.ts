import { describe, expect, it } from "vitest";
import {
  calcFunctions,
  functionNameMap,
  hasFunctionCall,
  replaceArgumentSeparators,
  rewriteFunctionNames,
} from "./functions";

describe("calcFunctions", () => {
  it("lists the twelve functions in menu order with the English name as canonical", () => {
    expect(calcFunctions.map((f) => f.name)).toEqual([
      "SUM",
      "AVERAGE",
      "MIN",
      "MAX",
      "COUNT",
      "MEDIAN",
      "ROUND",
      "ROUNDUP",
      "ROUNDDOWN",
      "ABS",
      "SQRT",
      "IF",
    ]);
    for (const f of calcFunctions) expect(f.names.en).toBe(f.name);
    expect(calcFunctions.find((f) => f.name === "COUNT")?.names.ru).toBe("СЧЁТ");
  });

  it("maps 26 spellings to canonical names", () => {
    expect(functionNameMap.size).toBe(26);
    expect(functionNameMap.get("СЧЕТ")).toBe("COUNT");
    expect(functionNameMap.get("MEAN")).toBe("AVERAGE");
  });
});

describe("rewriteFunctionNames", () => {
  it.each([
    ["сумм (1; 2)", "SUM(1; 2)"],
    ["Avg(2;4)", "AVERAGE(2;4)"],
    ["mean(2;4)", "AVERAGE(2;4)"],
    ["счёт(1;2)", "COUNT(1;2)"],
    ["счет(1;2)", "COUNT(1;2)"],
    ["ЕСЛИ(1 > 0; округл(2,5); 2)", "IF(1 > 0; ROUND(2,5); 2)"],
    ["log(100)", "log(100)"],
    ["sum + 1", "sum + 1"],
    ["x_sum(1)", "x_sum(1)"],
    ["5sum(1)", "5sum(1)"],
    ["summary(1)", "summary(1)"],
    ["2*max\t(3;4)", "2*MAX(3;4)"],
  ])("%s → %s", (input, output) => {
    expect(rewriteFunctionNames(input)).toBe(output);
  });
});

describe("hasFunctionCall", () => {
  it.each([
    ["SUM()", true],
    ["корень (9)", true],
    ["sum", false],
    ["log(10)", false],
    ["a_max(1)", false],
  ])("%s → %s", (input, expected) => {
    expect(hasFunctionCall(input)).toBe(expected);
  });
});

describe("replaceArgumentSeparators", () => {
  it.each([
    ["SUM(1; 2)", "SUM(1, 2)"],
    ['IF(1; "a;b"; "c")', 'IF(1, "a;b", "c")'],
    ['IF(1; "it\'s; fine"; 2)', 'IF(1, "it\'s; fine", 2)'],
    ["a;b;c", "a,b,c"],
  ])("%s → %s", (input, output) => {
    expect(replaceArgumentSeparators(input)).toBe(output);
  });
});
