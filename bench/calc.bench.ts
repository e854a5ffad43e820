/**
 * Note evaluation speed on a realistic 1,000-line note (numbers in both styles,
 * money, percentages, taxes, dates, units, functions, named lines, references,
 * sum / avg / total):
 * - cold: a note the calculator has not met before (the same note with other
 *   numbers and line ids), every line evaluated with an empty expression cache;
 *   the calculator keeps compiled code and rewritten texts of its own, so the
 *   same text twice would be partly warm;
 * - re-evaluation after a one-character edit in the middle, with the same
 *   environment's cache (what happens on every keystroke);
 * - the limit: mathjs alone on the same, already rewritten expressions, each
 *   parsed, compiled and evaluated once (what a cold evaluation cannot avoid);
 *   evaluation of precompiled expressions is printed beside it for reference.
 * Targets: re-evaluation at most 15 % of cold; cold at most 2.5 × the limit.
 *
 * Run: npx vitest bench --run bench/calc.bench.ts
 * (prints the ratios first, then vitest's own table).
 */
import { all, create } from "mathjs";
import { bench, describe } from "vitest";
import { calcContext } from "../ui/src/calc/calculator";
import { parseDateExpression } from "../ui/src/calc/dates";
import { calcFunctionBodies } from "../ui/src/calc/functionBodies";
import { hasFunctionCall, replaceArgumentSeparators, rewriteFunctionNames } from "../ui/src/calc/functions";
import { aggregatesIn, replaceAggregateWords, replaceRefTokens, scopeName } from "../ui/src/calc/lines";
import { evaluateNote } from "../ui/src/calc/note";
import { normalizeNumbers } from "../ui/src/calc/numbers";
import type { ExchangeRates } from "../ui/src/calc/rates";
import { normalizeExpression } from "../ui/src/calc/rewrite";
import type { CalcEnv, ExpressionCache } from "../ui/src/calc/types";

const rates: ExchangeRates = { date: "2026-03-14", rates: { USD: 1.08, RUB: 98.5, GBP: 0.85, CHF: 0.94, JPY: 162 } };
const env: CalcEnv = { now: new Date(2026, 2, 15, 12), rates, decimals: null };

/** One block of a note as people write it; `n` varies the numbers, `id` the line ids. */
function block(n: number, id: number): string[] {
  return [
    `## Week ${n}`,
    `Rent: ${1000 + n} € <!--#${id}-->`,
    `Groceries: ${(n % 90) + 10},50 € <!--#${id + 1}-->`,
    `Internet 1 299,${n % 10}0 ₽`,
    `Coffee 3.${n % 10}0 $ * 5`,
    `{@${id}} + {@${id + 1}}`,
    `sum`,
    ``,
    `Freelance: ${2000 + n} € + IVA - IRPF`,
    `15% от ${200 + n}`,
    `${n * 3 + 100} + 10%`,
    `${1 + (n % 9)} km + ${(n % 900) + 100} m`,
    `${(n % 50) + 5} kg to lb`,
    `ОКРУГЛ(${n},456; 2)`,
    `SUM(${n}; ${n + 1}; ${n + 2})`,
    `AVERAGE(${n}; 10)`,
    `100 USD in EUR`,
    `${(n % 28) + 1}.03.2026 + 2 weeks`,
    `today - ${(n % 28) + 1}.01.2026`,
    `Some plain words about the plan for week ${n}`,
    `- [ ] call the bank`,
    `x: ${n}.5 * 2 <!--#${id + 2} var-->`,
    `{@${id + 2}} / 3`,
    `prev * 2`,
    `avg`,
    ``,
  ];
}

/** The note; `shift` makes another note of the same build with other numbers and ids. */
function note(shift = 0): string[] {
  const lines: string[] = ["# Budget"];
  for (let n = shift; lines.length < 1000; n++) lines.push(...block(n, 10 + n * 3));
  lines.length = 999;
  lines.push("total");
  return lines;
}

const lines = note();
const text = lines.join("\n");
const middle = 500;

/** The note with one more character typed into the middle line; each `i` is a new text. */
function edited(i: number): string {
  const copy = lines.slice();
  copy[middle] = `${copy[middle]} + ${i}`;
  return copy.join("\n");
}

type Rewritten = { text: string; scope: Record<string, unknown> };

/**
 * The expressions mathjs sees for this note, rewritten exactly as the pipeline
 * does (references and aggregates as scope names with their values), in an
 * instance with the same currencies and functions whose parser is still open.
 */
function mathjsWork() {
  const math = create(all, { number: "number" });
  math.createUnit("EUR");
  for (const [code, rate] of Object.entries(rates.rates)) {
    math.createUnit(code, { definition: math.unit(1 / rate, "EUR") });
  }
  math.import(calcFunctionBodies(math), { override: true });
  const calc = calcContext(env);
  const evaluation = evaluateNote(text, env);
  const expressions: Rewritten[] = [];
  for (const line of evaluation.lines) {
    const aggregates = aggregatesIn(line.expr);
    let expr = line.expr.trim();
    if (expr === "") continue;
    if (line.refs.length === 0 && aggregates.length === 0 && !/\d/.test(expr) && !hasFunctionCall(expr)) continue;
    const scope: Record<string, unknown> = {};
    for (const id of line.refs) scope[scopeName("ref", id)] = evaluation.values[evaluation.lineById.get(id) ?? -1];
    for (const name of aggregates) scope[`agg_${name}`] = 1;
    expr = replaceAggregateWords(replaceRefTokens(expr, (id) => ` ${scopeName("ref", id)} `)).trim();
    if (parseDateExpression(expr, calc.now, scope)) continue;
    const rewritten = replaceArgumentSeparators(
      normalizeNumbers(normalizeExpression(rewriteFunctionNames(expr), calc.currencies)),
    );
    try {
      math.evaluate(rewritten, new Map(Object.entries(scope)));
      expressions.push({ text: rewritten, scope });
    } catch {
      // Not a calculation for mathjs either.
    }
  }
  const compiled = expressions.map(({ text, scope }) => ({ code: math.parse(text).compile(), scope }));
  return {
    count: expressions.length,
    /** What a cold evaluation cannot avoid: each expression parsed, compiled and evaluated once. */
    parseCompileEvaluate() {
      for (const { text, scope } of expressions)
        math
          .parse(text)
          .compile()
          .evaluate(new Map(Object.entries(scope)));
    },
    /** Evaluation alone, of expressions compiled beforehand. */
    evaluateCompiled() {
      for (const { code, scope } of compiled) code.evaluate(new Map(Object.entries(scope)));
    },
  };
}

function median(samples: number[]): number {
  const sorted = samples.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function once(work: () => void): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

const work = mathjsWork();
// Notes for the cold runs, each met once; by the time the pool comes round again
// the calculator's bounded caches have long forgotten the first ones.
const coldTexts = Array.from({ length: 100 }, (_, i) => note(1000 * (i + 1)).join("\n"));
let coldRun = 0;
const coldText = () => coldTexts[coldRun++ % coldTexts.length];
// Warm up: the calculator instance exists in a running window, and the JIT has seen the code.
for (let i = 0; i < 5; i++) evaluateNote(text, env, new Map());

// The four measurements take turns, so a machine that gets busier or quieter
// along the way shifts them alike and the ratios stay fair.
const cache: ExpressionCache = new Map();
evaluateNote(text, env, cache);
const samples = { cold: [] as number[], warm: [] as number[], limit: [] as number[], compiled: [] as number[] };
let edit = 0;
for (let round = 0; round < 40; round++) {
  const unseen = coldText();
  samples.cold.push(once(() => evaluateNote(unseen, env, new Map())));
  for (let i = 0; i < 4; i++) samples.warm.push(once(() => evaluateNote(edited(edit++), env, cache)));
  samples.limit.push(once(work.parseCompileEvaluate));
  samples.compiled.push(once(work.evaluateCompiled));
}
const cold = median(samples.cold);
const warm = median(samples.warm);
const limit = median(samples.limit);
const compiledOnly = median(samples.compiled);

const pct = (x: number) => (100 * x).toFixed(1) + " %";
console.log(
  [
    `calc bench: ${lines.length} lines, ${work.count} of them reach mathjs`,
    `  cold evaluateNote            ${cold.toFixed(2)} ms (${((cold * 1000) / lines.length).toFixed(1)} µs per line)`,
    `  re-evaluation after an edit  ${warm.toFixed(2)} ms = ${pct(warm / cold)} of cold (target ≤ 15 %)`,
    `  limit: mathjs parse + compile + evaluate, once each`,
    `                               ${limit.toFixed(2)} ms; cold = ${(cold / limit).toFixed(2)} × limit (target ≤ 2.5 ×)`,
    `  mathjs evaluating precompiled expressions only`,
    `                               ${compiledOnly.toFixed(2)} ms; cold = ${(cold / compiledOnly).toFixed(1)} × that`,
  ].join("\n"),
);

describe("evaluateNote, 1,000-line note", () => {
  bench("cold (a note not met before, empty cache)", () => {
    evaluateNote(coldText(), env, new Map());
  });
  let i = 0;
  bench("re-evaluation after a one-character edit", () => {
    evaluateNote(edited(1000 + i++), env, cache);
  });
  bench("limit: mathjs parse + compile + evaluate", work.parseCompileEvaluate);
  bench("mathjs evaluating precompiled expressions", work.evaluateCompiled);
});
