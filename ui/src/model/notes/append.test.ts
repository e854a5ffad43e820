import { describe, expect, it } from "vitest";
import { appendLine, appendUnderHeading } from "./append";

describe("appendLine", () => {
  it.each([
    ["a", "b", "a\nb"],
    ["a\n", "b", "a\nb"],
    ["", "b", "b"],
    ["a\n\n", "b", "a\n\nb"],
  ])("%j + %j", (text, line, result) => {
    expect(appendLine(text, line)).toBe(result);
  });
});

describe("appendUnderHeading", () => {
  it.each([
    ["no heading", "a", undefined, "a\nb"],
    ["same last heading", "### 7 March\nx", "7 March", "### 7 March\nx\nb"],
    ["same heading, text ends with a break", "### 7 March\nx\n", "7 March", "### 7 March\nx\nb"],
    ["other last heading, trailing blank lines", "### 6 March\nx\n\n\n", "7 March", "### 6 March\nx\n\n### 7 March\nb"],
    [
      "same heading earlier, another one last",
      "### 7 March\nx\n## Plan\ny",
      "7 March",
      "### 7 March\nx\n## Plan\ny\n\n### 7 March\nb",
    ],
    ["empty text", "", "7 March", "### 7 March\nb"],
    ["blank text", " \n\n", "7 March", "### 7 March\nb"],
    ["no heading in text", "x", "7 March", "x\n\n### 7 March\nb"],
    ["'#' without a space is no heading", "### 7 March\n#tag", "7 March", "### 7 March\n#tag\nb"],
  ])("%s", (_, text, heading, result) => {
    expect(appendUnderHeading(text, "b", heading)).toBe(result);
  });
});
