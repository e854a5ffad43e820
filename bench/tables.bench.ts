/**
 * Table evaluation speed: a 26 × 200 table full of formulas (short ranges and single
 * references), evaluated whole, and evaluated again after one cell edit from the evaluation
 * before it, as the table editor does on every change (only the edited cell and the cells that
 * read it, directly or through others, are computed again). Edited are a number of column A near
 * the end, where the cells that read it are a few rows, and one in the middle, which half of the
 * table reads through the running columns; a formula cell of the last column, which nothing
 * reads. Targets: a full evaluation within one frame (16 ms); a re-evaluation after the edit
 * near the end at most 25 % of a full one. Each figure is the median of many rounds, printed
 * beside its target with the machine's load.
 *
 * Run: node tools/run-ts.mjs bench/tables.bench.ts
 */
import { cpus, loadavg } from "node:os";
import { evaluateTable, type TableEvaluation } from "../ui/src/tables/evaluate";
import type { TableModel } from "../ui/src/tables/model";
import type { CalcEnv } from "../ui/src/calc/types";
import { loadCalculator } from "../ui/src/calc/calculator";
import { COLS, ROWS, formulaTable } from "./formulaTable";

const FULL_TARGET_MS = 16;
const RATIO_TARGET = 0.25;
const ROUNDS = 60;

await loadCalculator();
const env: CalcEnv = { now: new Date(), rates: null, decimals: null };
const model = formulaTable();

/** The model with the cell at (row, col) set to text. */
function withCell(base: TableModel, row: number, col: number, text: string): TableModel {
  const rows = base.rows.map((cells, r) => (r === row ? cells.map((cell, c) => (c === col ? text : cell)) : cells));
  return { ...base, rows };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Warm the calculator and the caches of formula texts once, as a running window has them warm.
for (let i = 0; i < 5; i++) evaluateTable(model, env);

const full: number[] = [];
for (let i = 0; i < ROUNDS; i++) {
  const start = performance.now();
  evaluateTable(model, env);
  full.push(performance.now() - start);
}

/** Medians of re-evaluations that alternate the cell between two texts, each from the evaluation before. */
function edits(row: number, col: number, texts: [string, string]): number {
  const models = texts.map((text) => withCell(model, row, col, text));
  let previous: TableEvaluation = evaluateTable(models[1], env);
  const times: number[] = [];
  for (let i = 0; i < ROUNDS + 5; i++) {
    const next = models[i % 2];
    const start = performance.now();
    previous = evaluateTable(next, env, previous);
    if (i >= 5) times.push(performance.now() - start);
  }
  return median(times);
}

const fullMs = median(full);
const near = edits(ROWS - 3, 0, ["7", "8"]);
const middle = edits(ROWS / 2, 0, ["7", "8"]);
const last = edits(ROWS / 2, COLS - 1, ["=1+1", "=2+2"]);
const verdict = (ok: boolean) => (ok ? "met" : "MISSED");
const share = (ms: number) => `${ms.toFixed(2)} ms = ${((100 * ms) / fullMs).toFixed(0)} % of full`;
console.log(`evaluateTable, ${COLS} × ${ROWS} formulas; load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
console.log(
  `  full evaluation: ${fullMs.toFixed(2)} ms (target < ${FULL_TARGET_MS} ms: ${verdict(fullMs < FULL_TARGET_MS)})`,
);
console.log(
  `  after one edit near the end of column A: ${share(near)} ` +
    `(target ≤ ${RATIO_TARGET * 100} %: ${verdict(near <= RATIO_TARGET * fullMs)})`,
);
console.log(`  after one edit in the middle of column A (half the table reads it): ${share(middle)}`);
console.log(`  after one edit of a formula nothing reads: ${share(last)}`);
if (!(fullMs < FULL_TARGET_MS) || near > RATIO_TARGET * fullMs) process.exitCode = 1;
