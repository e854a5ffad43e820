/**
 * The benchmarks' large table: 26 columns × 200 rows, column A plain numbers, the other
 * columns formulas (short ranges and single references), every row different.
 */
import type { TableModel } from "../ui/src/tables/model";
import { columnName } from "../ui/src/tables/refs";

export const COLS = 26;
export const ROWS = 200;

export function formulaTable(): TableModel {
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
