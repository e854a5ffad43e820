/**
 * Table grids in a real browser: a note holding the 26 × 200 formula table as a grid.
 * Typing in a cell (key press to painted frame) and committing a cell (write-back, the
 * note's evaluation and the grid's repaint), beside the same keystrokes typed into the same
 * note shown as plain text (the table widgets left out), and the ratio of the two.
 * Targets: typing median 16 ms and p95 33 ms; committing median 33 ms. The machine's load is
 * printed beside the figures.
 *
 * Run: npx vite build && node bench/tableGrid.bench.mjs
 */
import { existsSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import path from "node:path";
import { rolldown } from "rolldown";
import { PAINT_TIMING_ARGS, startSession } from "../tests/browser/lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "..");
// The page under measure talks to no outside service.
const NO_SERVICES = JSON.stringify({ sync: { url: "", publishableKey: "" }, apiBase: "" });
const WARMUP = 10;
const ROUNDS = 60;
const TYPE_MEDIAN_MS = 16;
const TYPE_P95_MS = 33;
const COMMIT_MEDIAN_MS = 33;

if (!existsSync(path.join(root, "dist/index.html"))) {
  console.error("dist/ is missing: run `npx vite build` first");
  process.exit(1);
}

const bundle = await rolldown({
  input: path.join(root, "bench/tableGrid.page.ts"),
  logLevel: "silent",
  transform: {
    define: {
      "process.env.NODE_ENV": '"production"',
      __QUILLET_SERVICES__: NO_SERVICES,
      __QUILLET_REPORTS_DSN__: '""',
    },
    jsx: "react-jsx",
  },
});
const { output } = await bundle.generate({ format: "esm", minify: true, codeSplitting: false });

const session = await startSession({ args: PAINT_TIMING_ARGS });

async function openNote(mode) {
  const context = await session.browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await session.page("index.html", context);
  await page.waitForSelector("#root > *");
  await page.evaluate((m) => (window.tableBenchMode = m), mode);
  await page.addScriptTag({ content: output[0].code, type: "module" });
  // The page's module sets up its bench after loading the calculator.
  await page.waitForFunction(() => window.tableBench !== undefined);
  if (mode === "grid") {
    await page.waitForFunction(() => window.tableBench.gridReady() > 0);
    await page.waitForFunction(() => window.tableBench.enterGrid());
    // Down to the target row's column A.
    const row = await page.evaluate(() => window.tableBench.targetRow);
    for (let i = 0; i < row; i++) await page.keyboard.press("ArrowDown");
  } else {
    await page.evaluate(() => window.tableBench.placePlainCursor());
  }
  return page;
}

/** Presses a key and waits for its sample (ended by an input event or by a transaction). */
async function timed(page, key, kind) {
  const before = await page.evaluate((k) => {
    window.tableBench.expect(k);
    return window.tableBench.samples.length;
  }, kind);
  await page.keyboard.press(key);
  await page.waitForFunction((n) => window.tableBench.samples.length > n, before);
  return page.evaluate(() => window.tableBench.samples.at(-1));
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95) };
};

try {
  // Grid: each round edits A100 (Enter), types a digit or deletes it again, and commits with
  // Enter, which moves down; ArrowUp goes back.
  const grid = await openNote("grid");
  const typing = [];
  const commits = [];
  for (let i = 0; i < WARMUP + ROUNDS; i++) {
    await grid.keyboard.press("Enter");
    const typed = await timed(grid, i % 2 ? "Backspace" : "7", "input");
    const committed = await timed(grid, "Enter", "transaction");
    await grid.keyboard.press("ArrowUp");
    if (i < WARMUP) continue;
    typing.push(typed);
    commits.push(committed);
  }

  // The same keystrokes in the same note as plain text.
  const plain = await openNote("plain");
  const plainTyping = [];
  for (let i = 0; i < WARMUP + ROUNDS; i++) {
    const typed = await timed(plain, i % 2 ? "Backspace" : "7", "transaction");
    if (i >= WARMUP) plainTyping.push(typed);
  }

  const t = stats(typing);
  const c = stats(commits);
  const p = stats(plainTyping);
  const verdict = (value, target) => (value <= target ? "ok" : "OVER TARGET");
  console.log(
    `table grid, 26 × 200 formulas, ${ROUNDS} rounds; load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
  );
  console.log(
    `  typing in a cell    median ${t.median.toFixed(1)} ms (target ${TYPE_MEDIAN_MS}) ${verdict(t.median, TYPE_MEDIAN_MS)}`,
  );
  console.log(
    `                      p95    ${t.p95.toFixed(1)} ms (target ${TYPE_P95_MS}) ${verdict(t.p95, TYPE_P95_MS)}`,
  );
  console.log(
    `  committing a cell   median ${c.median.toFixed(1)} ms (target ${COMMIT_MEDIAN_MS}) ${verdict(c.median, COMMIT_MEDIAN_MS)}`,
  );
  console.log(`                      p95    ${c.p95.toFixed(1)} ms`);
  console.log(`  same keys as plain text: median ${p.median.toFixed(1)} ms, p95 ${p.p95.toFixed(1)} ms`);
  console.log(`  ratio grid / plain (typing medians): ${(t.median / p.median).toFixed(2)}`);
  if (t.median > TYPE_MEDIAN_MS || t.p95 > TYPE_P95_MS || c.median > COMMIT_MEDIAN_MS) process.exitCode = 1;
} finally {
  await session.close();
}
