/**
 * Table evaluation speed: a 26 × 200 table full of formulas (short ranges and single
 * references), evaluated whole, and again after one cell edit. A table is evaluated anew on
 * every model change, so both should stay within one frame (16 ms).
 *
 * Run: npx vitest bench --run bench/tables.bench.ts
 */
import { bench, describe } from "vitest";
import { evaluateTable } from "../ui/src/tables/evaluate";
import { columnName } from "../ui/src/tables/refs";
import type { TableModel } from "../ui/src/tables/model";
import type { CalcEnv } from "../ui/src/calc/types";

const COLS = 26;
const ROWS = 200;

function formulaTable(): TableModel {
  const rows: string[][] = [];
  for (let r = 0; r < ROWS; r++) {
    const row: string[] = [String(r + 1)];
    for (let c = 1; c < COLS; c++) {
      const left = columnName(c - 1);
      const here = columnName(c);
      if (c % 2 === 1) row.push(`=SUM(${left}${Math.max(1, r - 3)}:${left}${r + 1})`);
      else row.push(r === 0 ? `=${left}1*2` : `=${left}${r + 1}*2 + ${here}${r}`);
    }
    rows.push(row);
  }
  return { header: Array.from({ length: COLS }, (_, c) => "c" + c), rows, totalsRow: "sum", totalsCol: "sum" };
}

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
