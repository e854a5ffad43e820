/**
 * Table evaluation speed: a 26 × 200 table full of formulas (short ranges and single
 * references), evaluated whole, and again after one cell edit. A table is evaluated anew on
 * every model change, so both should stay within one frame (16 ms).
 *
 * Run: npx vitest bench --run bench/tables.bench.ts
 */
import { bench, describe } from "vitest";
import { evaluateTable } from "../ui/src/tables/evaluate";
import type { TableModel } from "../ui/src/tables/model";
import type { CalcEnv } from "../ui/src/calc/types";
import { COLS, ROWS, formulaTable } from "./formulaTable";

const env: CalcEnv = { now: new Date(), rates: null, decimals: null };
const model = formulaTable();
const edited: TableModel = { ...model, rows: [["7", ...model.rows[0].slice(1)], ...model.rows.slice(1)] };

// Warm the calculator cache once, as a running window has it warm.
evaluateTable(model, env);

describe(`evaluateTable, ${COLS} × ${ROWS} formulas (target: under 16 ms)`, () => {
  bench("full evaluation", () => {
    evaluateTable(model, env);
  });
  bench("re-evaluation after one cell edit", () => {
    evaluateTable(edited, env);
  });
});
