import { describe, expect, it } from "vitest";
import { defaultPlainText, displayLineText, parseListItem } from "./plain";

describe("parseListItem", () => {
  it.each([
    [
      "  12) [X] done",
      { indent: 2, number: 12, delimiter: ")", numberEnd: 4, contentStart: 6, checked: true, textStart: 10 },
    ],
    [
      "- [ ]task",
      { indent: 0, number: null, delimiter: null, numberEnd: 0, contentStart: 2, checked: null, textStart: 2 },
    ],
    [
      "\t*\t[ ]\tx",
      { indent: 1, number: null, delimiter: null, numberEnd: 1, contentStart: 3, checked: false, textStart: 7 },
    ],
    ["3.  text", { indent: 0, number: 3, delimiter: ".", numberEnd: 1, contentStart: 4, checked: null, textStart: 4 }],
    ["+ [x]", { indent: 0, number: null, delimiter: null, numberEnd: 0, contentStart: 2, checked: null, textStart: 2 }],
  ])("%j", (line, prefix) => {
    expect(parseListItem(line)).toEqual(prefix);
  });

  it.each(["-", "1.5", "• item", "-text", "a. b", ""])("%j is no list item", (line) => {
    expect(parseListItem(line)).toBeNull();
  });
});

describe("defaultPlainText", () => {
  it.each([
    ["## Costs", "Costs"],
    ["  - [x] **bought** milk", "  ☑ bought milk"],
    ["- [ ] call", "☐ call"],
    ["1. [x] ordered stays", "1. [x] ordered stays"],
    ["- plain bullet", "- plain bullet"],
    ["####### seven", "####### seven"],
    ["~~old~~ __new__ `code`", "old new code"],
    ["#tag", "#tag"],
    ["area 2**3 and **x**", "area 2**3 and x"],
  ])("%j -> %j", (line, text) => {
    expect(defaultPlainText(line, false)).toBe(text);
  });

  it("leaves a calculation line as it is", () => {
    expect(defaultPlainText("## 2 ** 3", true)).toBe("## 2 ** 3");
  });
});

describe("displayLineText", () => {
  const titles: Record<number, string> = { 3: "Rent" };
  const titleOf = (id: number) => titles[id] ?? "?";

  it.each([
    ["{@3} * 2 <!--#4-->   ", "Rent * 2"],
    ["**x** {@9} <!--#2 var-->", "x ?"],
    ["see ![plan|300](.files/plan.png) now", "see 🖼 plan now"],
    ["# Heading <!--#1--> tail", "Heading tail"],
  ])("%j -> %j", (body, text) => {
    expect(displayLineText(body, titleOf)).toBe(text);
  });

  it("hands the calculation flag to the renderer", () => {
    const seen: boolean[] = [];
    const plain = (line: string, calculation: boolean) => {
      seen.push(calculation);
      return line.toUpperCase() + "  ";
    };
    expect(displayLineText("a {@3}", titleOf, { plain, calculation: true })).toBe("A RENT");
    expect(seen).toEqual([true]);
    expect(displayLineText("**2+2**", titleOf, { calculation: true })).toBe("**2+2**");
  });
});
