/**
 * Keystroke latency of the note editor in a real browser: a 2,000-line note of
 * calculations and formatted lines (headings, bold, links, lists, colour), one
 * digit typed and deleted again and again in its middle;
 * each sample runs from the key press to the first frame painted after the
 * transaction (evaluation, results, chips, status panel and layout included).
 * Targets: median 16 ms, p95 33 ms. The 2,000-line note is measured once more
 * without the formatting extension, for its share, and once with the list of
 * line references open after an "@" (a letter typed and deleted there; key to
 * the painted list, target median 16 ms).
 *
 * Run: npx vite build && node bench/editor.bench.mjs
 */
import { existsSync } from "node:fs";
import path from "node:path";
import { rolldown } from "rolldown";
import { PAINT_TIMING_ARGS, startSession } from "../tests/browser/lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "..");
// The page under measure talks to no outside service.
const NO_SERVICES = JSON.stringify({ sync: { url: "", publishableKey: "" }, apiBase: "" });
const WARMUP = 20;
const SAMPLES = 200;
const TARGET_MEDIAN_MS = 16;
const TARGET_P95_MS = 33;
const TARGET_RATIO = 1.3;

if (!existsSync(path.join(root, "dist/index.html"))) {
  console.error("dist/ is missing: run `npx vite build` first");
  process.exit(1);
}

const bundle = await rolldown({
  input: path.join(root, "bench/editor.page.ts"),
  logLevel: "silent",
  transform: { define: { "process.env.NODE_ENV": '"production"', __QUILLET_SERVICES__: NO_SERVICES, __QUILLET_REPORTS_DSN__: '""' } },
});
const { output } = await bundle.generate({ format: "esm", minify: true, codeSplitting: false });

async function measure(session, lineCount, formatting = true, references = false) {
  // The app's own page, for its style sheet; the editor is mounted over it.
  const page = await session.page("index.html");
  await page.evaluate(
    ([n, f, r]) => Object.assign(window, { editorBenchLines: n, editorBenchFormatting: f, editorBenchReferences: r }),
    [lineCount, formatting, references],
  );
  await page.addScriptTag({ content: output[0].code, type: "module" });
  await page.waitForFunction((n) => window.editorBench?.lineCount() >= n, lineCount);
  const typed = references ? "R" : "7";
  if (references) await page.waitForSelector(".cm-tooltip-autocomplete li");

  async function keystroke(key) {
    const before = await page.evaluate(() => window.editorBench.samples.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.editorBench.samples.length > n, before);
  }

  for (let i = 0; i < WARMUP; i++) await keystroke(i % 2 ? "Backspace" : typed);
  await page.evaluate(() => (window.editorBench.samples.length = 0));
  for (let i = 0; i < SAMPLES; i++) await keystroke(i % 2 ? "Backspace" : typed);
  // The list must have stayed open through every keystroke for the samples to mean anything.
  if (references && !(await page.$(".cm-tooltip-autocomplete li"))) throw new Error("the reference list closed");

  const samples = (await page.evaluate(() => window.editorBench.samples)).sort((a, b) => a - b);
  const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
  const evaluation = await page.evaluate(() => window.editorBench.evaluationMedian());
  await page.close();
  return { median: at(0.5), p95: at(0.95), evaluation, count: samples.length };
}

const verdict = (value, target) => (value <= target ? "ok" : "OVER TARGET");
const session = await startSession({ args: PAINT_TIMING_ARGS });
try {
  const small = await measure(session, 2000);
  const plain = await measure(session, 2000, false);
  const large = await measure(session, 10000);
  const listed = await measure(session, 2000, true, true);
  console.log(`editor keystroke → painted results (Chromium), ${small.count} keystrokes per note`);
  console.log(
    `  2,000 lines:  median ${small.median.toFixed(1)} ms (target ${TARGET_MEDIAN_MS} ms) ${verdict(small.median, TARGET_MEDIAN_MS)}`,
  );
  console.log(
    `                p95    ${small.p95.toFixed(1)} ms (target ${TARGET_P95_MS} ms) ${verdict(small.p95, TARGET_P95_MS)}`,
  );
  console.log(
    `                of which the note's evaluation alone (median, same cache): ${small.evaluation.keystroke.toFixed(1)} ms (whole text evaluated afresh: ${small.evaluation.whole.toFixed(1)} ms)`,
  );
  console.log(
    `                without the formatting extension: median ${plain.median.toFixed(1)} ms, p95 ${plain.p95.toFixed(1)} ms`,
  );
  console.log(
    `  2,000 lines, "@" list open: median ${listed.median.toFixed(1)} ms (target ${TARGET_MEDIAN_MS} ms) ${verdict(listed.median, TARGET_MEDIAN_MS)}, p95 ${listed.p95.toFixed(1)} ms`,
  );
  const ratio = large.median / small.median;
  console.log(
    `  10,000 lines: median ${large.median.toFixed(1)} ms, p95 ${large.p95.toFixed(1)} ms, evaluation ${large.evaluation.keystroke.toFixed(1)} ms (afresh ${large.evaluation.whole.toFixed(1)} ms)`,
  );
  console.log(
    `                median ÷ 2,000-line median ${ratio.toFixed(2)} (target ${TARGET_RATIO}) ${verdict(ratio, TARGET_RATIO)}`,
  );
} finally {
  await session.close();
}
