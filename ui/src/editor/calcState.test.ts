import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as calc from "../calc";
import { seededRandom } from "../calc/randomCalls";
import { calcEnvField, evaluationField, expressionCacheFor, recalculate, setCalcEnv } from "./calcState";

vi.mock("../calc", async (importOriginal) => {
  const original = await importOriginal<typeof import("../calc")>();
  const evaluate: typeof original.evaluateNote = (text, env, cache) => original.evaluateNote(text, env, cache);
  return { ...original, evaluateNote: vi.fn(evaluate), evaluateNoteEdit: vi.fn(original.evaluateNoteEdit) };
});

const evaluateNote = vi.mocked(calc.evaluateNote);
const evaluateNoteEdit = vi.mocked(calc.evaluateNoteEdit);
const env: calc.CalcEnv = { now: new Date(2026, 2, 15, 12), rates: null, decimals: null };

function makeState(doc = "2+2\nPrice: 15\nmilk") {
  return EditorState.create({ doc, extensions: [calcEnvField.init(() => env), evaluationField] });
}

beforeEach(() => {
  evaluateNote.mockClear();
  evaluateNoteEdit.mockClear();
});

describe("evaluationField", () => {
  it("is evaluated once when the state is created, with the starting environment", () => {
    const state = makeState();
    expect(evaluateNote).toHaveBeenCalledTimes(1);
    expect(evaluateNote.mock.calls[0][1]).toBe(env);
    expect(state.field(evaluationField).results[0]).toMatchObject({ kind: "value", value: "4" });
  });

  const other: calc.CalcEnv = { now: new Date(2026, 2, 16, 12), rates: null, decimals: 2 };
  it.each<[string, TransactionSpec, boolean]>([
    ["a typed character", { changes: { from: 3, insert: "0" } }, true],
    ["a new environment", { effects: setCalcEnv.of(other) }, true],
    ["a recalculation", { effects: recalculate.of(null) }, true],
    ["a selection change", { selection: EditorSelection.cursor(5) }, false],
    ["a selection change with scrolling", { selection: EditorSelection.range(0, 9), scrollIntoView: true }, false],
    ["an unrelated effect", { effects: [] }, false],
  ])("%s evaluates again: %s", (_name, spec, evaluates) => {
    const state = makeState();
    evaluateNote.mockClear();
    const next = state.update(spec).state;
    // An edit evaluates from the evaluation before it, anything else the whole text.
    expect(evaluateNote.mock.calls.length + evaluateNoteEdit.mock.calls.length).toBe(evaluates ? 1 : 0);
    expect(next.field(evaluationField) === state.field(evaluationField)).toBe(!evaluates);
  });

  it("evaluates the new text with the new environment and that environment's cache", () => {
    const state = makeState("10 USD");
    const other: calc.CalcEnv = { now: env.now, rates: { date: "2026-03-14", rates: { USD: 2 } }, decimals: null };
    const next = state.update({ effects: setCalcEnv.of(other) }).state;
    expect(next.field(calcEnvField)).toBe(other);
    expect(evaluateNote).toHaveBeenLastCalledWith("10 USD", other, expressionCacheFor(other));
    expect(next.field(evaluationField).results[0]).toMatchObject({ kind: "value" });
  });

  it("keeps one cache per environment object, surviving edits", () => {
    let state = makeState("2+3");
    state = state.update({ changes: { from: 3, insert: "\n7*6" } }).state;
    expect(expressionCacheFor(env).has("2+3")).toBe(true);
    expect(expressionCacheFor({ ...env }).size).toBe(0);
  });
});

describe("evaluationField through edits", () => {
  const PIECES = [
    "1",
    "7",
    " + ",
    "\n",
    "\n\n",
    "sum",
    "prev",
    "total",
    "{@1}",
    " <!--#1-->",
    "$",
    "km",
    "| a |",
    "| - |",
    "# ",
    "x = ",
  ];

  it("equals a fresh evaluation of the text after every change, one or several ranges at a time", () => {
    const next = seededRandom(2119);
    let state = makeState("Rent: 1000 <!--#1-->\n{@1} * 2\nsum\n\n| a | b |\n| - | - |\n| 1 | 2 |\ntotal");
    for (let step = 0; step < 300; step++) {
      const length = state.doc.length;
      const ranges = 1 + Math.floor(next() * 3);
      const changes = [];
      for (let r = 0; r < ranges; r++) {
        const from = Math.floor(next() * (length + 1));
        const to = Math.min(length, from + Math.floor(next() * 12));
        const insert = next() < 0.3 ? "" : PIECES[Math.floor(next() * PIECES.length)];
        changes.push({ from, to, insert });
      }
      // Ranges of one transaction may not overlap: keep those that do not.
      changes.sort((a, b) => a.from - b.from);
      let end = -1;
      const kept = changes.filter((c) => c.from > end && ((end = c.to), true));
      state = state.update({ changes: kept }).state;
      const fresh = calc.evaluateNote(state.doc.toString(), env);
      const field = state.field(evaluationField);
      expect(field.results, state.doc.toString()).toEqual(fresh.results);
      expect(field.lines).toEqual(fresh.lines);
      expect(field.tables).toEqual(fresh.tables);
      expect(field.foreignCurrency).toBe(fresh.foreignCurrency);
    }
    expect(evaluateNoteEdit).toHaveBeenCalled();
  });

  it("stays right when several edits are made from the same state, as a transaction filter or a dropped transaction does", () => {
    const next = seededRandom(77);
    let state = makeState("Rent: 1000 <!--#1-->\n{@1} * 2\nsum\n\n12\n5 km\ntotal\n{@1} + 1");
    for (let step = 0; step < 200; step++) {
      // Two or three edits typed inside lines of the same state; one of them (not always the last) goes on.
      const tries = Array.from({ length: 2 + Math.floor(next() * 2) }, () => {
        const at = Math.floor(next() * (state.doc.length + 1));
        const insert = ["1", "7", " + 2", "sum", "km", "{@1}"][Math.floor(next() * 6)];
        return state.update({ changes: { from: at, insert } }).state;
      });
      for (const tried of tries) {
        const fresh = calc.evaluateNote(tried.doc.toString(), env);
        expect(tried.field(evaluationField).results, tried.doc.toString()).toEqual(fresh.results);
      }
      state = tries[Math.floor(next() * tries.length)];
      const fresh = calc.evaluateNote(state.doc.toString(), env);
      expect(state.field(evaluationField).results, state.doc.toString()).toEqual(fresh.results);
      expect(state.field(evaluationField).lines).toEqual(fresh.lines);
    }
  });
});
