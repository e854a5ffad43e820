import { describe, expect, it } from "vitest";
import { evaluateNote, evaluateNoteEdit, linesChangedSince, type NoteEvaluation } from "./note";
import { env, testRates } from "./testing";
import type { ExpressionCache } from "./types";

/** A small seeded generator (mulberry32): the same seed always gives the same notes. */
function random(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PIECES = [
  "1",
  "42",
  "1 234,5",
  "1.234",
  "0,5",
  "1'000",
  "3.14",
  "-",
  "+",
  "*",
  "/",
  "^",
  "%",
  "(",
  ")",
  ";",
  ",",
  ":",
  "=",
  "==",
  "<",
  " ",
  " ",
  "  ",
  "\u00a0",
  "€",
  "$",
  "₽",
  "USD",
  "usd",
  "рублей",
  " в ",
  " in ",
  " to ",
  "km",
  "m",
  "kg",
  "IVA",
  "IRPF",
  "sum",
  "avg",
  "prev",
  "total",
  "итого",
  "SUM(",
  "ОКРУГЛ(",
  "IF(",
  "sqrt(",
  "zeros(",
  "today",
  "вчера",
  "15.03.2026",
  "31.02.2026",
  "15.03",
  "2026-03-15",
  " days",
  " нед",
  "дней между ",
  " и ",
  "{@1}",
  "{@2}",
  "{@3}",
  "{@99}",
  " <!--#1-->",
  " <!--#2 var-->",
  " <!--#3-->",
  "# ",
  "- ",
  "- [x] ",
  "Rent",
  "**",
  '"yes"',
  "x = ",
  "|",
  "| --- |",
  "```",
  "<!-- quillet:table totals-row=sum totals-col=none -->",
  "😀",
  "\ud800",
  "\\",
  "[📎 a](.files/a.pdf)",
  "1:1e9",
  "e",
  "pi",
  "NaN",
  "Infinity",
  "1e308",
];

function randomNote(next: () => number): string {
  const lines: string[] = [];
  const count = 1 + Math.floor(next() * 25);
  for (let i = 0; i < count; i++) {
    let line = "";
    const pieces = Math.floor(next() * 8);
    for (let j = 0; j < pieces; j++) line += PIECES[Math.floor(next() * PIECES.length)];
    lines.push(line);
  }
  return lines.join("\n");
}

describe("evaluateNote on random notes", () => {
  it("never throws, gives one well-formed result per line, and the cache changes nothing", () => {
    const next = random(20260315);
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    for (let n = 0; n < 200; n++) {
      const note = randomNote(next);
      const cold = evaluateNote(note, e);
      const lineCount = note.split("\n").length;
      expect(cold.results).toHaveLength(lineCount);
      expect(cold.lines).toHaveLength(lineCount);
      cold.results.forEach((result, i) => {
        expect(["text", "value", "error"]).toContain(result.kind);
        if (result.kind !== "value") expect(cold.values[i]).toBeUndefined();
        if (result.kind === "value") {
          expect(typeof result.value).toBe("string");
          expect(typeof result.copy).toBe("string");
        }
      });
      // Twice through one shared cache: the warm evaluation agrees with the cold one.
      evaluateNote(note, e, cache);
      expect(evaluateNote(note, e, cache).results).toEqual(cold.results);
    }
  });
});

describe("evaluateNote through a sequence of edits", () => {
  const BLOCK = [
    "Rent: 1000 € <!--#1-->",
    "Food: 250,50 € <!--#2-->",
    "{@1} + {@2}",
    "sum",
    "prev * 2",
    "x = 3 km <!--#3 var-->",
    "{@3} + 500 m",
    "",
    "avg",
    "total",
  ];

  it("agrees with a fresh evaluation after every edit, whatever the earlier evaluations remembered", () => {
    const next = random(4242);
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    let lines = [...BLOCK, ...BLOCK];
    for (let step = 0; step < 300; step++) {
      const at = Math.floor(next() * lines.length);
      const choice = next();
      if (choice < 0.4) lines[at] = lines[at] + PIECES[Math.floor(next() * PIECES.length)];
      else if (choice < 0.6) lines[at] = lines[at].slice(0, -1);
      else if (choice < 0.75) lines.splice(at, 0, BLOCK[Math.floor(next() * BLOCK.length)]);
      else if (choice < 0.85 && lines.length > 1) lines.splice(at, 1);
      else lines[at] = String(Math.floor(next() * 100));
      if (lines.length === 0) lines = [...BLOCK];
      const note = lines.join("\n");
      expect(evaluateNote(note, e, cache).results, note).toEqual(evaluateNote(note, e).results);
    }
  });
});

describe("evaluateNoteEdit", () => {
  const BLOCK = [
    "Rent: 1000 € <!--#1-->",
    "Food: 250,50 USD <!--#2-->",
    "{@1} + {@2}",
    "sum",
    "prev * 2",
    "x = 3 km <!--#3 var-->",
    "{@3} + 500 m",
    "",
    "| a | b |",
    "| --- | --- |",
    "| 1 | =A1*2 |",
    "avg",
    "total",
  ];

  /** What a user sees of an evaluation. */
  const seen = (evaluation: NoteEvaluation) => ({
    lines: evaluation.lines,
    results: evaluation.results,
    lineById: [...evaluation.lineById],
    foreignCurrency: evaluation.foreignCurrency,
    tables: evaluation.tables,
  });

  it("gives what a fresh evaluation of the edited note gives, edit after edit", () => {
    const next = random(1912);
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    let lines = [...BLOCK, ...BLOCK];
    let evaluation = evaluateNote(lines.join("\n"), e, cache);
    const piece = () => PIECES[Math.floor(next() * PIECES.length)];
    for (let step = 0; step < 400; step++) {
      const from = Math.floor(next() * lines.length);
      const choice = next();
      // Lines [from, to) give way to `inserted`; the first two kinds rewrite one line.
      const to = Math.min(lines.length, from + (choice < 0.5 ? 1 : Math.floor(next() * 3)));
      let inserted: string[];
      if (choice < 0.35) inserted = [(lines[from] ?? "") + piece()];
      else if (choice < 0.5) inserted = [(lines[from] ?? "").slice(0, -1)];
      else if (choice < 0.65) inserted = [BLOCK[Math.floor(next() * BLOCK.length)], piece()];
      else if (choice < 0.75) inserted = [];
      else if (choice < 0.85) inserted = ["", piece() + piece(), "(" + piece()];
      else inserted = [String(Math.floor(next() * 100))];
      if (inserted.length === 0 && to - from === lines.length) inserted = [""];
      lines = [...lines.slice(0, from), ...inserted, ...lines.slice(to)];
      const edited = evaluateNoteEdit(evaluation, from, to, inserted, e, cache);
      const note = lines.join("\n");
      expect(edited, note).toBeDefined();
      expect(seen(edited!), note).toEqual(seen(evaluateNote(note, e)));
      evaluation = edited!;
    }
  });

  it("declines an evaluation from another environment, so the caller evaluates the whole note", () => {
    const first = env(null, testRates);
    const evaluation = evaluateNote("1 + 1", first, new Map());
    expect(evaluateNoteEdit(evaluation, 0, 1, ["2 + 2"], env(null, testRates), new Map())).toBeUndefined();
  });
});

describe("evaluateNoteEdit in a long note, where only the lines an edit reaches are computed again", () => {
  // Blocks whose sums, averages and `prev` read lines above, references that point up and
  // down the note (edits may close them into cycles), and totals far below every edit.
  const BLOCK = [
    "## Costs",
    "Rent: 1000 € <!--#1-->",
    "Food: 250 € <!--#2-->",
    "{@5} * 2",
    "plain words",
    "sum",
    "avg",
    "prev + 1",
    "",
    "x = 3 <!--#3 var-->",
    "{@1} + {@2} <!--#4-->",
    "{@4} + 1 <!--#5-->",
    "{@7} + 1 <!--#6-->",
    "2 <!--#7-->",
    "total",
    "### more",
    "5",
    "sum * 2",
    "sum",
  ];
  const EDITS = [
    "",
    "# head",
    "7",
    "sum",
    "prev",
    "total",
    "words",
    "{@1}",
    "{@5}",
    "{@6}",
    " <!--#5-->",
    " <!--#2-->",
    "| a |",
    "| - |",
    "| 1 |",
    "```",
    "<!-- quillet:table totals-row=sum -->",
  ];

  const seen = (evaluation: NoteEvaluation) => ({
    results: evaluation.results,
    values: Array.from(evaluation.values, String),
    lineById: [...evaluation.lineById],
    tables: evaluation.tables,
  });

  it.each([7, 2026, 31337])("agrees with a fresh evaluation edit after edit (seed %i)", (seed) => {
    const next = random(seed);
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    let lines = [...BLOCK, ...BLOCK, ...BLOCK, "total"];
    let evaluation = evaluateNote(lines.join("\n"), e, cache);
    const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)];
    for (let step = 0; step < 250; step++) {
      const from = Math.floor(next() * lines.length);
      const choice = next();
      let to = from + 1;
      let inserted: string[];
      if (choice < 0.3) inserted = [lines[from] + pick(EDITS)];
      else if (choice < 0.45) inserted = [pick(EDITS)];
      else if (choice < 0.6) inserted = [lines[from], pick(EDITS)];
      else if (choice < 0.7) inserted = [lines[from].slice(0, -1)];
      else if (choice < 0.8 && lines.length > 2) {
        // Lines removed: two become one, or one goes.
        to = Math.min(lines.length, from + 2);
        inserted = choice < 0.75 ? [lines[from] + (lines[from + 1] ?? "")] : [];
      } else inserted = [pick(BLOCK), pick(BLOCK), pick(EDITS)];
      if (inserted.length === 0 && to - from === lines.length) inserted = [""];
      lines = [...lines.slice(0, from), ...inserted, ...lines.slice(to)];
      const edited = evaluateNoteEdit(evaluation, from, to, inserted, e, cache)!;
      const note = lines.join("\n");
      const fresh = seen(evaluateNote(note, e));
      expect(seen(edited), `step ${step}\n${note}`).toEqual(fresh);
      // Outside the lines it names as changed, an edit inside lines leaves the very same objects.
      const changed = linesChangedSince(edited, evaluation);
      if (changed) {
        const named = new Set(changed);
        const moved = edited.results.flatMap((result, i) =>
          named.has(i) ||
          (result === evaluation.results[i] &&
            edited.lines[i] === evaluation.lines[i] &&
            Object.is(edited.values[i], evaluation.values[i]))
            ? []
            : [i],
        );
        expect(moved, `step ${step}\n${note}`).toEqual([]);
      }
      evaluation = edited;
      // Now and then the whole note again through the same cache, which keeps what the edits computed.
      if (step % 10 === 9) {
        evaluation = evaluateNote(note, e, cache);
        expect(seen(evaluation), `step ${step}\n${note}`).toEqual(fresh);
      }
    }
  });

  it.each([11, 404])("keeps totals of plain numbers right through edits inside lines (seed %i)", (seed) => {
    // Totals that add up (no mixed units), so a value left stale in a total shows; edits turn
    // lines into values, text, variables and totals and back, and a second note of the same
    // shape goes through the same cache between them.
    const next = random(seed);
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    const SHAPE = [
      "# Sums",
      "1",
      "2,5",
      "words",
      "x = 4",
      "total",
      "",
      "10",
      "prev",
      "sum",
      "3 <!--#9-->",
      "{@9}",
      "total",
    ];
    const TYPED = ["7", "0", "", "a", "x = 1", "total", "sum", "-2", "1 + 1", "2026-03-01", "{@9}"];
    const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)];
    const notes = [
      [...SHAPE, ...SHAPE, "total"],
      [...SHAPE, "total", ...SHAPE],
    ];
    const evaluations = notes.map((lines) => evaluateNote(lines.join("\n"), e, cache));
    for (let step = 0; step < 300; step++) {
      const which = next() < 0.8 ? 0 : 1;
      const lines = notes[which];
      const at = Math.floor(next() * lines.length);
      const inserted = [next() < 0.5 ? lines[at] + pick(TYPED) : pick(TYPED)];
      lines[at] = inserted[0];
      const edited = evaluateNoteEdit(evaluations[which], at, at + 1, inserted, e, cache)!;
      expect(seen(edited), `step ${step}\n${lines.join("\n")}`).toEqual(seen(evaluateNote(lines.join("\n"), e)));
      evaluations[which] = edited;
    }
  });

  it("computes a sum again when the line that heads its block changes, and a total far below", () => {
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    const lines = ["# Costs", "1", "2", "sum", ...Array.from({ length: 200 }, (_, i) => `word ${i}`), "total"];
    let evaluation = evaluateNote(lines.join("\n"), e, cache);
    const at = (text: string) => evaluation.results[lines.indexOf(text)];
    expect(at("sum")).toMatchObject({ value: "3" });
    // The heading becomes a number: the block now starts at the note's top.
    evaluation = evaluateNoteEdit(evaluation, 0, 1, ["10"], e, cache)!;
    lines[0] = "10";
    expect(at("sum")).toMatchObject({ value: "13" });
    expect(at("total")).toMatchObject({ value: "13" });
    // An empty line above the sum ends its block there.
    evaluation = evaluateNoteEdit(evaluation, 3, 3, [""], e, cache)!;
    lines.splice(3, 0, "");
    expect(at("sum")).toMatchObject({ kind: "value", value: "0" });
  });

  it("computes a cycle again when an edit enters it from another line, as a fresh evaluation does", () => {
    // Which member of a cycle gets the cycle error depends on which one was reached first.
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    const lines = ["words", "", "{@2} <!--#1-->", "sum <!--#2-->"];
    const before = evaluateNote(lines.join("\n"), e, cache);
    expect(before.results[2]).toMatchObject({ kind: "value" });
    const edited = evaluateNoteEdit(before, 0, 1, ["{@2}"], e, cache)!;
    lines[0] = "{@2}";
    const fresh = evaluateNote(lines.join("\n"), e);
    expect(fresh.results[2]).toMatchObject({ kind: "error", code: "cycle" });
    expect(edited.results).toEqual(fresh.results);
  });

  const MARKER = "<!-- quillet:table totals-row=sum -->";
  it.each([
    ["a delimiter row typed under a marker and a header", [MARKER, "| a | b |", "x", "1"], 2, 3, ["| --- | --- |"]],
    ["a row typed inside a code fence", ["```", "code", "| a |", "x", "```", "| b |", "| - |"], 3, 4, ["| - |"]],
    ["a fence opened above a table", ["x", "| a |", "| - |", "| 1 |", "```", "2"], 0, 1, ["```"]],
    ["a fence closed, freeing a table", ["```", "x", "| a |", "| - |", "```", "3"], 1, 2, ["```"]],
    ["a row joined to the table below", ["1", "x", "| a |", "| - |", "| 1 |", "sum"], 1, 2, ["| c |"]],
    ["a table's delimiter removed", ["| a |", "| - |", "| 1 |", "sum", "| b |", "| - |"], 1, 2, []],
  ])("finds the tables a fresh evaluation finds after %s", (_, lines, from, to, inserted) => {
    const e = env(null, testRates);
    const cache: ExpressionCache = new Map();
    const edited = evaluateNoteEdit(evaluateNote(lines.join("\n"), e, cache), from, to, inserted, e, cache)!;
    const fresh = evaluateNote([...lines.slice(0, from), ...inserted, ...lines.slice(to)].join("\n"), e);
    expect(edited.tables).toEqual(fresh.tables);
    expect(edited.results).toEqual(fresh.results);
  });
});
