import { describe, expect, it } from "vitest";
import { scrubSteps, scrubTokenAt, stepNumberText } from "./scrub";

const NBSP = "\u00a0";
const NNBSP = "\u202f";

describe("stepNumberText", () => {
  it.each([
    ["7", 2, "9"],
    ["7", -2, "5"],
    ["3", -5, "0"],
    ["0", -1, "0"],
    ["2.5", 1, "2.6"],
    ["12,50", 1, "12,51"],
    ["12,50", -1250, "0,00"],
    ["0,05", -3, "0,02"],
    ["9.99", 1, "10.00"],
    ["99", 1, "100"],
    [`1${NBSP}000`, 1, "1001"],
    [`12${NNBSP}345,5`, -1, "12345,4"],
    // Exactness: long numbers keep every digit and never become exponent notation.
    ["1234567890123456789012345", 1, "1234567890123456789012346"],
    ["9999999999999999999999999", 1, "10000000000000000000000000"],
    ["0.1234567890123456789", 1, "0.1234567890123456790"],
    ["0.30000000000000000001", -1, "0.30000000000000000000"],
    ["100000000000000000000", -1, "99999999999999999999"],
  ])("%s stepped by %i gives %s", (token, steps, expected) => {
    expect(stepNumberText(token, steps)).toBe(expected);
  });
});

describe("scrubTokenAt", () => {
  it.each([
    ["Price: 15 €", 8, { from: 7, to: 9, text: "15" }],
    ["Price: 15 €", 7, { from: 7, to: 9, text: "15" }],
    ["Price: 15 €", 9, { from: 7, to: 9, text: "15" }],
    ["Price: 15 €", 3, null],
    ["2.5 * 4", 1, { from: 0, to: 3, text: "2.5" }],
    [`total 1${NBSP}000,50`, 8, { from: 6, to: 14, text: `1${NBSP}000,50` }],
    // Ordinary spaces do not group: only the run under the pointer counts.
    ["1 000", 4, { from: 2, to: 5, text: "000" }],
    // Numbers of reference tokens and line-id markers are never scrubbed.
    ["{@12} * 3", 3, null],
    ["{@12} * 3", 8, { from: 8, to: 9, text: "3" }],
    ["5 <!--#7-->", 7, null],
    ["5 <!--#7-->", 0, { from: 0, to: 1, text: "5" }],
    // A minus sign is never part of the token.
    ["-4", 1, { from: 1, to: 2, text: "4" }],
  ])("in %j at %i", (line, offset, expected) => {
    expect(scrubTokenAt(line, offset)).toEqual(expected);
  });
});

describe("scrubSteps", () => {
  it.each([
    [0, 0],
    [3, 1],
    [9, 2],
    [-9, -2],
    [-10, -2],
    [10, 3],
    [-1.9, 0],
  ])("%i px gives %i steps", (dx, steps) => {
    expect(scrubSteps(dx)).toBe(steps);
  });
});
