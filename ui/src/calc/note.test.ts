import { describe, expect, it } from "vitest";
import { evaluateNote, noteTotal, selectionStats, valueStats, EXPRESSION_CACHE_LIMIT } from "./note";
import { env, nb, shown, testRates } from "./testing";
import type { ExpressionCache } from "./types";

/** Lines of a note separated by " / ", as the examples write them. */
function results(note: string, rates = testRates) {
  return evaluateNote(note.split(" / ").join("\n"), env(null, rates)).results.map(shown);
}

describe("evaluateNote: aggregates", () => {
  it.each<[string, (string | null)[]]>([
    ["10 / 20 / sum", ["10", "20", "30"]],
    ["10 / 20 / sum / avg", ["10", "20", "30", "15"]],
    ["5 /  / 10 / sum", ["5", null, "10", "10"]],
    ["5 / # Costs / 10 / sum", ["5", null, "10", "10"]],
    ["10 / milk / 20 / sum", ["10", null, "20", "30"]],
    ["10 / sum / 5 / sum", ["10", "10", "5", "5"]],
    ["sum", ["0"]],
    ["avg", ["!source-not-number"]],
    ["5 /  / sum /  / avg", ["5", null, "0", null, "!source-not-number"]],
    ["10 / 2 km / sum", ["10", "2 km", "!mixed-units"]],
    ["2 km / 10 / sum", ["2 km", "10", "!mixed-units"]],
    ["2 km / 3 kg / avg", ["2 km", "3 kg", "!mixed-units"]],
    ['IF(1; "a") / 2 / sum', ["a", "2", "!mixed-units"]],
    ["2 km / 300 m / sum", ["2 km", "300 m", "2_300 m"].map(nb)],
    ["10 USD / 5 EUR / sum", ["10 $", "5 €", "13 €"]],
    ["10 USD / 5 EUR / total", ["10 $", "5 €", "16,25 $"]],
    ["10 / 31.02.2026 / 20 / sum", ["10", "!no-such-date", "20", "30"]],
    ["01.03.2026 / 5 / sum", ["01.03.2026, вс", "5", "5"]],
    ["# 2026 / 4 / sum / total", ["2_026", "4", "4", "2_030"].map(nb)],
    ["Sum: 10 / 20 / Итого * 2", ["10", "20", "60"]],
    ["10 / 20 / sum * 2 + avg", ["10", "20", "75"]],
    // Lines that count toward total: not variables, no aggregate words; dates out, day counts in.
    ["10 / total / 20", ["10", "30", "20"]],
    [
      "10 / x: 5 <!--#1 var--> / sum / prev / 01.03.2026 / 04.03.2026 - 01.03.2026 / total / total",
      ["10", "5", "15", "15", "01.03.2026, вс", "3 дня", "13", "13"],
    ],
    ["5 / milk / prev * 2", ["5", null, "10"]],
    ["prev", ["!source-not-number"]],
    ["{@9} / prev", ["!deleted-line", "!source-error"]],
    ["01.03.2026 / prev + 2 days", ["01.03.2026, вс", null]],
    ["01.03.2026 / prev", ["01.03.2026, вс", "01.03.2026, вс"]],
    ["1 / prev + 1 / prev + 1", ["1", "2", "3"]],
  ])("%j", (note, expected) => {
    expect(results(note)).toEqual(expected);
  });
});

describe("evaluateNote: references and cycles", () => {
  it.each<[string, (string | null)[]]>([
    ["Price: 15 <!--#1--> / {@1} * 2", ["15", "30"]],
    ["{@2} + 1 / 41 <!--#2-->", ["42", "41"]],
    ["100 € <!--#1--> / {@1} in USD / {@1}*2 в руб / sum + 5 eur", ["100 €", "125 $", "20_000 ₽", "40_500 ₽"].map(nb)],
    ["{@5} + 1", ["!deleted-line"]],
    ["milk <!--#1--> / {@1} * 2", [null, "!source-not-number"]],
    ["31.02.2026 <!--#1--> / {@1} + 1", ["!no-such-date", "!source-error"]],
    ["x: {@3} * 2 <!--#3-->", ["!cycle"]],
    ["{@2} <!--#1--> / {@1} <!--#2--> / {@1} + 1", ["!cycle", "!cycle", "!cycle"]],
    ["{@7} * 2 / 10 / total <!--#7-->", ["20", "10", "10"]],
    ["10 / total <!--#7--> / {@7} * 2", ["10", "10", "!cycle"]],
    ["10 / 20 / {@3} + 1 / sum <!--#3-->", ["10", "20", "31", "30"]],
    ["01.03.2026 <!--#2--> / {@2} + 5 days", ["01.03.2026, вс", "06.03.2026, пт"]],
    ["01.03.2026 <!--#2--> / 10.03.2026 <!--#3--> / {@3} - {@2}", ["01.03.2026, вс", "10.03.2026, вт", "9 дней"]],
    ["5 <!--#1--> / 7 <!--#1--> / {@1}", ["5", "7", "5"]],
    ["Price: 15 / Price * 2", ["15", null]],
  ])("%j", (note, expected) => {
    expect(results(note)).toEqual(expected);
  });

  it("treats table rows as text and never lets a reference reach them", () => {
    const note = ["| a | b |", "| --- | --- |", "| 5 | 7 <!--#4--> |", "{@4} + 1", "1", "sum", "total"].join("\n");
    const evaluation = evaluateNote(note, env());
    expect(evaluation.results.map(shown)).toEqual([null, null, null, "!deleted-line", "1", "1", "1"]);
    expect(evaluation.tables).toEqual([{ fromLine: 0, toLine: 2, hasMarker: false }]);
    expect(evaluation.lines[2]).toMatchObject({ id: null, expr: "", refs: [] });
  });

  it("evaluates lines inside a fenced code block like any other", () => {
    expect(results("``` / | 1 | / | - | / 2 + 2 / ```")).toEqual([null, null, null, "4", null]);
  });

  // Chains deeper than a recursive walk can go: the call stack gives out at about ten thousand levels.
  it("follows a chain of 10000 references without exhausting the stack", () => {
    const n = 10000;
    const lines = ["1 <!--#1-->"];
    for (let id = 2; id <= n; id++) lines.push(`{@${id - 1}} + 1 <!--#${id}-->`);
    // Asked from the top, every line waits on the one below it: the deepest chain.
    lines.unshift(`{@${n}} * 2`);
    const evaluation = evaluateNote(lines.join("\n"), env());
    expect(evaluation.results[0]).toMatchObject({ kind: "value", copy: String(2 * n) });
    expect(evaluation.results[n]).toMatchObject({ kind: "value", copy: String(n) });
  });

  it("follows a chain of 30000 prev words reached through a reference", () => {
    const n = 30000;
    const lines = ["{@1} * 1", "1", ...Array.from({ length: n - 1 }, () => "prev + 1")];
    lines[lines.length - 1] += " <!--#1-->";
    const evaluation = evaluateNote(lines.join("\n"), env());
    expect(evaluation.results[0]).toMatchObject({ kind: "value", copy: String(n) });
  });

  it("reports a long cycle on every line of it", () => {
    const n = 3000;
    const lines = Array.from({ length: n }, (_, i) => `{@${((i + 1) % n) + 1}} + 1 <!--#${i + 1}-->`);
    const evaluation = evaluateNote(lines.join("\n"), env());
    expect(new Set(evaluation.results.map(shown))).toEqual(new Set(["!cycle"]));
  });

  it("fills lineById with the first line carrying each id", () => {
    const evaluation = evaluateNote("a: 1 <!--#4-->\nb: 2 <!--#4-->\nc: 3 <!--#2-->", env());
    expect([...evaluation.lineById]).toEqual([
      [4, 0],
      [2, 2],
    ]);
  });

  it("reports whether the note mentions a foreign currency", () => {
    expect(evaluateNote("10 €\n5 eur", env()).foreignCurrency).toBe(false);
    expect(evaluateNote("10 €\n5 USD", env()).foreignCurrency).toBe(true);
  });
});

describe("evaluateNote: isolation and the expression cache", () => {
  it("never lets an assignment on one line define a name for another", () => {
    const cache: ExpressionCache = new Map();
    const e = env();
    const first = evaluateNote("x = 5\n{@1} = 3 <!--#2-->\n2 + 2 <!--#1-->\nref_b + 1\nx + 1", e, cache);
    expect(first.results.map(shown)).toEqual(["5", "3", "4", null, null]);
    const second = evaluateNote("ref_b + 1\nx * 2\nhi = 7\nhi + 1", e, cache);
    expect(second.results.map(shown)).toEqual([null, null, "7", null]);
  });

  it("serves unchanged plain lines from the cache and keeps dependent lines out of it", () => {
    const cache: ExpressionCache = new Map();
    const e = env();
    evaluateNote("10 <!--#1-->\n 20 \n{@1} + sum", e, cache);
    expect([...cache.keys()].sort()).toEqual(["10", "20"]);
    const sentinel = { result: { kind: "value" as const, value: "cached", copy: "c" }, value: 99 };
    cache.set("20", sentinel);
    const again = evaluateNote("10 <!--#1-->\n20\n{@1} + sum", e, cache);
    expect(again.results[1]).toBe(sentinel.result);
    expect(again.results[2]).toMatchObject({ kind: "value", copy: "119" });
  });

  it.each([
    [EXPRESSION_CACHE_LIMIT + 1, 1],
    [EXPRESSION_CACHE_LIMIT, EXPRESSION_CACHE_LIMIT + 1],
  ])("a cache holding %i entries holds %i after the next evaluation", (before, after) => {
    const cache: ExpressionCache = new Map();
    for (let i = 0; i < before; i++) cache.set(`filler ${i}`, { result: { kind: "text" } });
    evaluateNote("1 + 1", env(), cache);
    expect(cache.size).toBe(after);
  });
});

describe("noteTotal, selectionStats and valueStats", () => {
  it.each<[string, string | null]>([
    ["10 / 20 / total", "30"],
    ["x: 5 <!--#1 var--> / y: 7 <!--#2 var-->", null],
    ["milk", null],
    ["10 / 2 km", null],
    ["01.03.2026 / 4", "4"],
    ["1 / sum / 2", "3"],
  ])("total of %j is %j", (note, total) => {
    const evaluation = evaluateNote(note.split(" / ").join("\n"), env());
    expect(noteTotal(evaluation)?.value ?? null).toBe(total);
  });

  it("gives count, sum and average of the selected value lines", () => {
    const evaluation = evaluateNote("2\nmilk\n4 km\n3\n01.03.2026\n{@9}", env());
    expect(selectionStats(evaluation, [0, 1, 3, 4, 5, 99, -1])).toEqual({
      count: 2,
      sum: { value: "5", copy: "5" },
      average: { value: "2,5", copy: "2,5" },
    });
    expect(selectionStats(evaluation, [0, 2])).toEqual({ count: 2, sum: null, average: null });
    expect(selectionStats(evaluation, [1, 4])).toBeNull();
  });

  it("adds units in the first value's unit and leaves out dates and gaps", () => {
    const { calc, values } = evaluateNote("2 km\n500 m\n01.03.2026", env());
    expect(valueStats(calc, [undefined, ...values])).toEqual({
      count: 2,
      sum: { value: "2,5 km", copy: "2,5" },
      average: { value: "1,25 km", copy: "1,25" },
    });
    expect(valueStats(calc, [])).toBeNull();
    expect(valueStats(calc, [2, "abc"])).toEqual({ count: 2, sum: null, average: null });
  });
});
