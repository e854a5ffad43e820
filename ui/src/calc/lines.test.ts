import { describe, expect, it } from "vitest";
import {
  aggregatesIn,
  findRefTokens,
  isPlainNumber,
  labelSeparatorIndex,
  lineMarker,
  lineTitle,
  markerOffset,
  nextLineId,
  parseLine,
  refToken,
  removeLineMarkers,
  replaceAggregateWords,
  replaceRefTokens,
  scopeName,
  type CalcLine,
} from "./lines";

describe("parseLine", () => {
  it.each<[string, Partial<CalcLine>]>([
    [
      "Rent: 500 <!--#3-->",
      { id: 3, body: "Rent: 500", label: "Rent", labelRange: { from: 0, to: 4 }, expr: " 500", refs: [], isVar: false },
    ],
    [
      "- [x] **Rent** = 500 <!--#3 var-->",
      { id: 3, label: "Rent", labelRange: { from: 6, to: 14 }, isVar: true, expr: " 500" },
    ],
    ["## Total: sum", { label: "Total", expr: " sum", labelRange: { from: 3, to: 8 } }],
    ["x <= 5", { label: null, labelRange: null, expr: "x <= 5" }],
    ["a == b", { label: null, expr: "a == b" }],
    ["a != b", { label: null, expr: "a != b" }],
    ["10:30", { label: null, expr: "10:30" }],
    ["Meeting 12:30", { label: "Meeting 12", expr: "30" }],
    ["{@3}: 5", { label: null, expr: "{@3}: 5", refs: [3] }],
    ["{@3} + 1", { refs: [3], expr: "{@3} + 1" }],
    ["- 5", { expr: "5", label: null }],
    ["-5", { expr: "-5" }],
    ["> Price: 10", { label: "> Price", expr: " 10" }],
    ["5 <!--#2--> + 1", { id: null, body: "5 <!--#2--> + 1", expr: "5 <!--#2--> + 1" }],
    ["7 <!--#4-->   ", { id: 4, body: "7", expr: "7" }],
    ["y: 10 <!--#5 var-->", { id: 5, isVar: true, label: "y" }],
    ["10 <!--#5 var-->", { id: 5, isVar: false, label: null, expr: "10" }],
    ["my_rate: 3", { label: "myrate", labelRange: { from: 0, to: 7 } }],
    ["2 + 2 =", { expr: "2 + 2 " }],
    ["Rent: 500 € =", { label: "Rent", expr: " 500 € " }],
    ["Total =", { label: "Total", expr: "" }],
    ["1. Bread: 2 [📎 r](.files/r.pdf)  ", { label: "Bread", expr: " 2" }],
    ["3) x: 4", { label: "x", labelRange: { from: 3, to: 4 } }],
    ["1.5 + 2", { expr: "1.5 + 2" }],
    ["#hashtag: 5", { label: "#hashtag", expr: " 5" }],
    ["# [x] task: 5", { label: "[x] task" }],
    ["* [ ] Milk: 2 <!--#007-->", { id: 7, label: "Milk", refs: [] }],
    ["a: {@1} * {@2} + {@1}", { refs: [1, 2, 1] }],
    ["{@9} note: {@1}", { label: "{@9} note", refs: [1] }],
    ["x: 5 <!-- #7-->", { id: null, expr: " 5 <!-- #7-->" }],
    ["x: 5 <!--#7  var-->", { id: null }],
    ["", { id: null, body: "", label: null, expr: "", refs: [] }],
  ])("%j", (text, expected) => {
    expect(parseLine(text)).toMatchObject(expected);
  });

  it("keeps labelRange null exactly when label is null", () => {
    expect(parseLine("**: 5")).toMatchObject({ label: null, labelRange: null, expr: "**: 5" });
    expect(parseLine("*a*: 5")).toMatchObject({ label: "a", labelRange: { from: 0, to: 3 } });
  });
});

describe("markers and tokens", () => {
  it("writes markers and tokens", () => {
    expect(lineMarker(7)).toBe(" <!--#7-->");
    expect(lineMarker(7, true)).toBe(" <!--#7 var-->");
    expect(refToken(12)).toBe("{@12}");
  });

  it.each([
    ["a: 5 <!--#7-->", 4],
    ["a: 5\t <!--#7 var-->  ", 4],
    ["<!--#1-->", 0],
    ["a <!--#1--> b", null],
    ["plain", null],
  ])("markerOffset(%j) = %j", (text, offset) => {
    expect(markerOffset(text)).toBe(offset);
  });

  it("finds tokens with their offsets and reads digits as decimal", () => {
    expect(findRefTokens("a {@3}+{@007} {@x}")).toEqual([
      { id: 3, from: 2, to: 6 },
      { id: 7, from: 7, to: 13 },
    ]);
  });

  it("replaces tokens through the caller's function", () => {
    expect(replaceRefTokens("{@1} + {@22}", (id) => `<${id}>`)).toBe("<1> + <22>");
  });

  it("removes every marker and the white space before it, not after", () => {
    expect(removeLineMarkers("a <!--#1--> b\t<!--#2 var-->  \nc <!--#3-->")).toBe("a b  \nc");
    expect(removeLineMarkers("no markers  ")).toBe("no markers  ");
  });

  it("does not let one blank run serve two markers", () => {
    expect(removeLineMarkers("<!--#1-->  <!--#2-->")).toBe("");
  });
});

describe("labelSeparatorIndex", () => {
  it.each([
    ["Price: 5", 5],
    ["x >= 5", -1],
    ["x = 5", 2],
    ["10 = 5", -1],
    ["5:30 Call: 2", 9],
    ["{@1}{@2} = 4", -1],
    ["Цена = 4", 5],
    ["𝐀: 1", 2],
  ])("%j → %i", (content, index) => {
    expect(labelSeparatorIndex(content)).toBe(index);
  });
});

describe("long lines", () => {
  it("parses a line of many separators without a letter in linear time", () => {
    const line = "1:".repeat(100_000) + "= x <!--#1-->";
    expect(parseLine(line)).toMatchObject({ id: 1, label: null });
  });

  it("removes markers from a line of many blanks in linear time", () => {
    const line = " ".repeat(200_000) + "x" + " ".repeat(200_000) + "<!--#1-->";
    expect(removeLineMarkers(line)).toBe(" ".repeat(200_000) + "x");
  });
});

describe("nextLineId and lineTitle", () => {
  const line = (id: number | null) => ({ ...parseLine("x"), id });

  it("takes one more than the largest id, 1 when there is none", () => {
    expect(nextLineId([line(3), line(null), line(9)])).toBe(10);
    expect(nextLineId([line(null)])).toBe(1);
    expect(nextLineId([])).toBe(1);
  });

  it.each([
    ["Rent: 5", "Rent"],
    ["  12 + 4  ", "12 + 4"],
    ["x".repeat(24), "x".repeat(24)],
    ["x".repeat(25), "x".repeat(23) + "…"],
    // A surrogate pair straddling the cut is dropped whole.
    ["x".repeat(22) + "😀abc", "x".repeat(22) + "…"],
  ])("title of %j is %j", (text, title) => {
    expect(lineTitle(parseLine(text))).toBe(title);
  });
});

describe("isPlainNumber", () => {
  it.each([
    ["1 234,50 €", true],
    ["-12", true],
    ["€ 5", true],
    ["15%", true],
    ["100 usd", true],
    [" + 7 ", true],
    ["1\u00a0234", true],
    ["2+2", false],
    ["5 km", false],
    ["abc", false],
    ["", false],
    ["5 usdx", false],
  ])("%j → %s", (text, plain) => {
    expect(isPlainNumber(text)).toBe(plain);
  });
});

describe("scope names", () => {
  it.each([
    [["ref", 0], "ref_a"],
    [["ref", 1], "ref_b"],
    [["ref", 25], "ref_z"],
    [["ref", 26], "ref_ba"],
    [["ref", 27], "ref_bb"],
    [["ref", 700], "ref_bay"],
    [["cell", 0, 27], "cell_a_bb"],
  ] as const)("%j → %s", ([prefix, ...numbers], name) => {
    expect(scopeName(prefix, ...numbers)).toBe(name);
  });

  it("never holds a digit, even for ids beyond the safe integer range", () => {
    expect(scopeName("ref", 2 ** 60)).toMatch(/^ref_[a-z]+$/);
    expect(scopeName("ref", Infinity)).toMatch(/^ref_[a-z]+$/);
  });
});

describe("aggregate words", () => {
  it.each([
    ["sum", ["sum"]],
    ["Сумма", ["sum"]],
    ["ИТОГО", ["total"]],
    ["Average * 2 + prev - пред", ["avg", "prev"]],
    ["total + sum + total", ["total", "sum"]],
    ["sum(1;2)", []],
    ["sum (1;2)", []],
    ["summary", []],
    ["sum2", []],
    ["x_sum", []],
    ["5sum", []],
    ["сумм", []],
  ])("%j has %j", (expr, names) => {
    expect(aggregatesIn(expr)).toEqual(names);
  });

  it("replaces only the aggregate words", () => {
    expect(replaceAggregateWords("Итого*2 + sum(1) + avg / summary")).toBe("agg_total*2 + sum(1) + agg_avg / summary");
  });
});
