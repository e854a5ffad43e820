import { describe, expect, it, vi } from "vitest";
import type { TableModel } from "../tables/model";
import type { ExpressionCache } from "./types";

// The page loads the calculator's code after its first paint. Fresh modules here, so the code is
// not loaded yet (the test setup loads it for every other test).
async function freshModules() {
  vi.resetModules();
  const calculator = await import("./calculator");
  const note = await import("./note");
  const tables = await import("../tables/evaluate");
  const testing = await import("./testing");
  return { ...calculator, ...note, ...tables, ...testing };
}

const table = (rows: string[][]): TableModel => ({
  header: rows[0].map(() => ""),
  rows,
  totalsRow: "sum",
  totalsCol: "sum",
});

describe("the calculator's code loaded after the first paint", () => {
  it("reads every line and cell as text until loaded, keeps nothing, then calculates", async () => {
    const m = await freshModules();
    expect(m.calculatorLoaded()).toBe(false);
    const env = m.env(null, m.testRates);
    const cache: ExpressionCache = new Map();
    const text = "Shopping\n2 + 2\n3 * 4";

    const before = m.evaluateNote(text, env, cache);
    expect(before.results.map(m.shown)).toEqual([null, null, null]);
    expect(cache.size).toBe(0);
    const cells = m.evaluateTable(table([["2", "=A1*3"]]), env);
    expect(cells.cells.map((row) => row.map(m.shown))).toEqual([[null, null]]);
    expect([...cells.rowTotals, ...cells.colTotals]).toEqual([null, null, null]);
    expect(() => m.createCalculator(null)).toThrow();

    const heard = vi.fn();
    const stopped = vi.fn();
    m.onCalculatorLoaded(heard);
    m.onCalculatorLoaded(stopped)();
    const first = m.loadCalculator();
    expect(m.loadCalculator()).toBe(first);
    await first;
    expect(m.calculatorLoaded()).toBe(true);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(stopped).not.toHaveBeenCalled();

    const after = m.evaluateNote(text, env, cache);
    expect(after.results.map(m.shown)).toEqual([null, "4", "12"]);
    expect(m.evaluateTable(table([["2", "=A1*3"]]), env).cells.map((row) => row.map(m.shown))).toEqual([["2", "6"]]);
  });
});
