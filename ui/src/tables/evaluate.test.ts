import { describe, expect, it } from "vitest";
import { env, nb, shown, testRates } from "../calc/testing";
import { evaluateTable, totalValue } from "./evaluate";
import type { TableModel, TotalsMode } from "./model";

const table = (rows: string[][], totalsRow: TotalsMode = "none", totalsCol: TotalsMode = "none"): TableModel => ({
  header: rows[0].map(() => ""),
  rows,
  totalsRow,
  totalsCol,
});

/** Every cell as its display text, "!code" for an error and null for text. */
const shownCells = (rows: string[][]) =>
  evaluateTable(table(rows), env(null, testRates)).cells.map((row) => row.map(shown));

describe("evaluateTable", () => {
  it.each<[string, string[][], (string | null)[][]]>([
    ["plain cells evaluate like note lines", [["2+2", "abc", "", "5 €"]], [["4", null, null, "5 €"]]],
    [
      "a range skips empty, text and date cells",
      [
        ["10", "=SUM(A1:A5)"],
        ["abc", "=A2+A3"],
        ["", "=COUNT(A1:A5)"],
        ["20", "=A5+1"],
        ["01.03.2026", ""],
      ],
      [
        ["10", "30"],
        [null, "0"],
        [null, "2"],
        ["20", "1"],
        ["01.03.2026, вс", null],
      ],
    ],
    [
      "references in any letter case, functions under both names, reversed ranges",
      [
        ["1", "=a1*2", "=СУММ(b1:A2)"],
        ["3", "=sum(A2:A1)", "=ОКРУГЛ(A2/7; 2)"],
      ],
      [
        ["1", "2", "10"],
        ["3", "4", "0,43"],
      ],
    ],
    [
      "money and units keep their unit",
      [["5 €", "10 €", "=SUM(A1:B1)", "=2 km + 300 m"]],
      [["5 €", "10 €", "15 €", "2,3 km"]],
    ],
    [
      "a cell depending on itself, directly or through others",
      [["=B1", "=A1", "=A1+1", "=E1", "=1/"]],
      [["!cycle", "!cycle", "!cycle", "!cell-error", "!formula"]],
    ],
    ["a self-reference inside a range", [["1", "=SUM(A1:B1)"]], [["1", "!cycle"]]],
    [
      "references outside the table",
      [["1", "=Z1", "=A0", "=AA1", "=SUM(A1:A9)", "=SUM(A0:A1)", "=SUM(A1:A999999999)"]],
      [["1", "!no-such-cell", "!no-such-cell", "!no-such-cell", "!no-such-cell", "!no-such-cell", "!no-such-cell"]],
    ],
    [
      "formulas that give nothing to show",
      [["=", "=hello", "=1/0", "=31.02.2026", "=sum", "=2 > 1"]],
      [["!formula", "!formula", "!formula", "!no-such-date", "!formula", "!formula"]],
    ],
    [
      "a lost reference outweighs every other error",
      [["=#ССЫЛКА+Z9", "=B1+#ССЫЛКА", "=Z9+A1"]],
      [["!deleted-cell", "!deleted-cell", "!no-such-cell"]],
    ],
    ["the first error met is kept", [["=1/", "=SUM(A1:Z1)", "=Z1+A1"]], [["!formula", "!cell-error", "!no-such-cell"]]],
    ["a plain cell's bad date is an error too", [["31.02.2026", "=A1"]], [["!no-such-date", "!cell-error"]]],
    [
      "formulas of one shape over other cells each see their own cells",
      [
        ["1", "2", "=A1*10+B1", "=B1*10+A1", "=A1*A1+B1", "=SUM(A1:B1)*C1"],
        ["3", "4", "=A2*10+B2", "=B2*10+A2", "=A2*A2+B2", "=SUM(A2:B2)*C2"],
      ],
      [
        ["1", "2", "12", "21", "3", "36"],
        ["3", "4", "34", "43", "13", "238"],
      ],
    ],
    [
      "a name written into a formula never stands for a cell the formula names",
      [["2", "3", "=B1 + cell_a", "=B1 * 2 + cell_b", "=cell_a"]],
      [["2", "3", "!formula", "!formula", "!formula"]],
    ],
  ])("%s", (_, rows, expected) => {
    expect(shownCells(rows)).toEqual(expected.map((row) => row.map((text) => (text === null ? null : nb(text)))));
  });

  it("follows references depth first in the order the formula names them", () => {
    // A1 meets B1's error before C1, which then finds A1 still in progress.
    expect(shownCells([["=SUM(B1:C1)", "=1/", "=A1+1"]])).toEqual([["!cell-error", "!formula", "!cycle"]]);
  });

  it("evaluates a chain of references longer than the call stack would allow", () => {
    const n = 4000;
    const rows = Array.from({ length: n }, (_, r) => [r === n - 1 ? "1" : `=A${r + 2}+1`]);
    const cells = evaluateTable(table(rows), env()).cells;
    expect(shown(cells[0][0])).toBe(nb("4_000"));
    expect(shown(cells[n - 1][0])).toBe("1");
  });

  it("evaluates a formula text met before against the cells behind it now", () => {
    const formula = "=SUM(A1:C1)*A1+B1";
    const cases: [string[], string][] = [
      [["2", "3", "4", formula], "21"],
      [["2", "abc", "4", formula], "12"],
      [["2", "", "01.03.2026", formula], "4"],
      [["2", "=1/", "4", formula], "!cell-error"],
      [["2", "3", "4", formula], "21"],
      [["2", "3", "=D1", formula], "!cycle"],
    ];
    for (const [row, expected] of cases) expect(shownCells([row])[0][3]).toBe(expected);
    expect(
      shownCells([
        ["2", "3"],
        [formula, ""],
      ])[1][0],
    ).toBe("!no-such-cell");
    expect(shownCells([["2", "3", "4", formula]])[0][3]).toBe("21");
  });

  it("keeps raw values only where a cell has a value", () => {
    const { values } = evaluateTable(table([["2", "abc", "=A1*3", "=1/"]]), env());
    expect(values).toEqual([[2, undefined, 6, undefined]]);
  });
});

describe("totals", () => {
  const rows = [
    ["1", "2", "abc"],
    ["3", "5 €", "01.03.2026"],
    ["", "", ""],
  ];

  it("adds up rows and columns, leaving out dates, texts and empty cells", () => {
    const evaluation = evaluateTable(table(rows, "avg", "sum"), env());
    const view = (stats: (typeof evaluation.rowTotals)[number]) =>
      stats && { count: stats.count, sum: stats.sum?.value ?? null, average: stats.average?.value ?? null };
    expect(evaluation.rowTotals.map(view)).toEqual([
      { count: 2, sum: "3", average: "1,5" },
      { count: 2, sum: null, average: null },
      null,
    ]);
    expect(evaluation.colTotals.map(view)).toEqual([
      { count: 2, sum: "4", average: "2" },
      { count: 2, sum: null, average: null },
      null,
    ]);
  });

  it("computes no totals the table does not show", () => {
    const evaluation = evaluateTable(table(rows), env());
    expect(evaluation.rowTotals).toEqual([]);
    expect(evaluation.colTotals).toEqual([]);
  });

  it.each<[TotalsMode, string | null]>([
    ["sum", "4"],
    ["avg", "2"],
    ["none", null],
  ])("totalValue in mode %s", (mode, text) => {
    const stats = evaluateTable(table(rows, "sum"), env()).colTotals[0];
    expect(totalValue(stats, mode)?.value ?? null).toBe(text);
  });

  it("shows nothing without stats", () => {
    expect(totalValue(null, "sum")).toBeNull();
  });
});

describe("evaluateTable from an earlier evaluation", () => {
  /** A small seeded generator (mulberry32): the same seed always gives the same tables. */
  function generator(seed: number) {
    let a = seed >>> 0;
    const next = () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const int = (n: number) => Math.floor(next() * n);
    return { int, pick: <T>(items: readonly T[]) => items[int(items.length)] };
  }

  const ROWS = 6;
  const COLS = 4;

  function randomCell({ int, pick }: ReturnType<typeof generator>): string {
    // Places one beyond the table on each side name missing cells.
    const ref = () => `${pick(["A", "B", "C", "D", "E", "a", "c"])}${int(ROWS + 1) + 1}`;
    return pick([
      () => String(int(50)),
      () => "",
      () => "",
      () => "abc",
      () => "5 €",
      () => "01.03.2026",
      () => `=${ref()}*2`,
      () => `=${ref()} + ${ref()}`,
      () => `=SUM(${ref()}:${ref()})`,
      () => `=COUNT(${ref()}:${ref()})`,
      () => `=${ref()}/0`,
      () => "=1+",
    ])();
  }

  /** What an evaluation shows and holds, comparable as a whole. */
  const view = (e: ReturnType<typeof evaluateTable>) => ({
    cells: e.cells.map((row) => row.map((cell) => (cell.kind === "error" ? "!" + cell.code : shown(cell)))),
    values: e.values,
    rowTotals: e.rowTotals,
    colTotals: e.colTotals,
  });

  it("equals a full evaluation through random edits, cycles and totals included (seeded)", () => {
    const environment = env(null, testRates);
    for (let seed = 1; seed <= 40; seed++) {
      const random = generator(seed);
      let model: TableModel = {
        header: Array.from({ length: COLS }, () => ""),
        rows: Array.from({ length: ROWS }, () => Array.from({ length: COLS }, () => randomCell(random))),
        totalsRow: random.pick(["none", "sum"] as const),
        totalsCol: random.pick(["none", "avg"] as const),
      };
      let evaluation = evaluateTable(model, environment);
      for (let step = 0; step < 25; step++) {
        const rows = model.rows.map((row) => row.slice());
        for (let k = random.int(3) + 1; k > 0; k--) rows[random.int(ROWS)][random.int(COLS)] = randomCell(random);
        model = { ...model, rows, totalsRow: random.int(8) === 0 ? "avg" : model.totalsRow };
        evaluation = evaluateTable(model, environment, evaluation);
        expect(view(evaluation), `seed ${seed}, step ${step}`).toEqual(view(evaluateTable(model, environment)));
      }
    }
  });

  it("computes again only what the change reaches: other rows keep their results", () => {
    const environment = env();
    const before = table([
      ["1", "=A1*2"],
      ["5", "=A2*3"],
      ["7", "=B1+1"],
    ]);
    const first = evaluateTable(before, environment);
    const after = { ...before, rows: [["4", "=A1*2"], before.rows[1], before.rows[2]] };
    const next = evaluateTable(after, environment, first);
    expect(next.cells.map((row) => row.map(shown))).toEqual([
      ["4", "8"],
      ["5", "15"],
      ["7", "9"],
    ]);
    expect(next.cells[1]).toBe(first.cells[1]);
    expect(next.cells[2]).not.toBe(first.cells[2]);
  });
});
