import { describe, expect, it } from "vitest";
import {
  functionCallInsertion,
  linePrefixEdit,
  linePrefixLength,
  linkInsertion,
  stripSpanMarkers,
  toggleInlineMarkers,
  trimmedLineSegments,
  type LinePrefixKind,
  type MarkedSpan,
  type TextResult,
} from "./formatText";

/** Applies a result to the text and writes the selection as "⟨…⟩" (or "|"). */
function apply(text: string, result: TextResult | null): string {
  if (!result) return "unchanged";
  let out = text;
  for (const c of [...result.changes].sort((a, b) => b.from - a.from))
    out = out.slice(0, c.from) + c.insert + out.slice(c.to);
  const { anchor, head } = result;
  if (anchor === head) return out.slice(0, head) + "|" + out.slice(head);
  return out.slice(0, anchor) + "⟨" + out.slice(anchor, head) + "⟩" + out.slice(head);
}

/** Spans of "**" pairs found by hand: the test's stand-in for the syntax tree. */
function boldSpans(text: string): MarkedSpan[] {
  return [...text.matchAll(/\*\*[^*\n]+\*\*/g)].map((m) => ({
    from: m.index,
    to: m.index + m[0].length,
    open: 2,
    close: 2,
  }));
}

describe("trimmedLineSegments", () => {
  it.each([
    ["a b", 0, 3, [[0, 3]]],
    ["  ab  ", 0, 6, [[2, 4]]],
    [
      "ab\n  \ncd ",
      0,
      9,
      [
        [0, 2],
        [6, 8],
      ],
    ],
    ["abc", 1, 1, []],
    ["   ", 0, 3, []],
  ] as const)("%j from %d to %d", (text, from, to, pieces) => {
    expect(trimmedLineSegments(text, from, to).map((p) => [p.from, p.to])).toEqual(pieces);
  });
});

describe("stripSpanMarkers", () => {
  it("cuts out the markers of the spans, also where the stretch starts inside one", () => {
    expect(stripSpanMarkers("a **b** c", 0, 9, boldSpans("a **b** c"))).toBe("a b c");
    expect(stripSpanMarkers("**b** c", 1, 7, boldSpans("**b** c"))).toBe("b c");
  });
});

describe("toggleInlineMarkers", () => {
  const cases: [string, string, number, number, "toggle" | "set" | "remove", string][] = [
    ["cursor inside removes both markers", "**bold**", 4, 4, "toggle", "bo|ld"],
    ["cursor in plain text inserts a pair", "ab", 1, 1, "toggle", "a**|**b"],
    ["cursor, mode set, inside a span still inserts", "**ab**", 3, 3, "set", "**a**|**b**"],
    ["cursor, mode remove, no span", "ab", 1, 1, "remove", "unchanged"],
    ["part of a span selected removes the whole span", "**bold**", 3, 5, "toggle", "⟨bold⟩"],
    ["a span and one more word wrap as one", "**bold** word", 2, 13, "toggle", "**⟨bold word⟩**"],
    ["three lines wrap line by line, blanks outside", " a \nb\n c", 0, 9, "toggle", " **⟨a** \n**b**\n **c⟩**"],
    ["only whitespace selected inserts a pair", "a   b", 1, 4, "toggle", "a**|**b"],
  ];
  it.each(cases)("%s", (_name, text, from, to, mode, expected) => {
    expect(apply(text, toggleInlineMarkers(text, from, to, "**", boldSpans(text), mode))).toBe(expected);
  });

  it("writes open and close markers of a pair", () => {
    expect(apply("ab", toggleInlineMarkers("ab", 0, 2, { open: "<u>", close: "</u>" }, [], "toggle"))).toBe(
      "<u>⟨ab⟩</u>",
    );
  });
});

describe("line prefixes", () => {
  it.each([
    ["# Title", 2],
    ["  - item", 4],
    ["- [ ] task", 6],
    ["1) one", 3],
    ["• bullet", 2],
    ["   plain", 0],
    ["#hashtag", 0],
    ["-- x", 0],
  ])("%j has a prefix of %d", (line, length) => {
    expect(linePrefixLength(line)).toBe(length);
  });

  const edits: [string, LinePrefixKind, number, string][] = [
    ["## Title", "h2", 0, "Title"],
    ["#  Title", "h2", 0, "## Title"],
    ["", "h1", 0, "# "],
    ["- a", "h3", 0, "### a"],
    ["  text", "bullet", 0, "  - text"],
    ["* a", "bullet", 0, "a"],
    ["- [ ] task", "bullet", 0, "- task"],
    ["plain", "numbered", 2, "3. plain"],
    ["4) x", "numbered", 0, "x"],
    ["- [x] done", "checklist", 0, "done"],
    ["- a", "checklist", 0, "- [ ] a"],
    ["### h", "plain", 0, "h"],
    ["plain", "plain", 0, "plain"],
  ];
  it.each(edits)("%j with %s (index %d) gives %j", (line, kind, index, expected) => {
    const edit = linePrefixEdit(line, kind, index);
    expect(edit ? line.slice(0, edit.from) + edit.insert + line.slice(edit.to) : line).toBe(expected);
  });
});

describe("links and function calls", () => {
  it.each([
    ["⟨www.example.com⟩", "[|](www.example.com)"],
    ["⟨HTTPS://a.org/x⟩", "[|](HTTPS://a.org/x)"],
    ["|", "[⟨link⟩](https://)"],
    ["⟨some text⟩", "[some text](⟨https://⟩)"],
    ["⟨www.a.org and⟩", "[www.a.org and](⟨https://⟩)"],
  ])("link over %j gives %j", (input, expected) => {
    const text = input.replace(/[⟨⟩|]/g, "");
    const from = Math.max(input.indexOf("⟨"), input.indexOf("|"));
    const to = input.includes("⟩") ? input.indexOf("⟩") - 1 : from;
    expect(apply(text, linkInsertion(text, from, to, "link"))).toBe(expected);
  });

  it("wraps a function name around the selection", () => {
    expect(apply("1; 2", functionCallInsertion("1; 2", 0, 4, "SUM"))).toBe("SUM(1; 2)|");
    expect(apply("x ", functionCallInsertion("x ", 2, 2, "СУММ"))).toBe("x СУММ(|)");
  });
});
