import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as calc from "../calc";
import { calcEnvField, evaluationField, expressionCacheFor, recalculate, setCalcEnv } from "./calcState";

vi.mock("../calc", async (importOriginal) => {
  const original = await importOriginal<typeof import("../calc")>();
  const evaluate: typeof original.evaluateNote = (text, env, cache) => original.evaluateNote(text, env, cache);
  return { ...original, evaluateNote: vi.fn(evaluate) };
});

const evaluateNote = vi.mocked(calc.evaluateNote);
const env: calc.CalcEnv = { now: new Date(2026, 2, 15, 12), rates: null, decimals: null };

function makeState(doc = "2+2\nPrice: 15\nmilk") {
  return EditorState.create({ doc, extensions: [calcEnvField.init(() => env), evaluationField] });
}

beforeEach(() => {
  evaluateNote.mockClear();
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
    expect(evaluateNote).toHaveBeenCalledTimes(evaluates ? 1 : 0);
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
