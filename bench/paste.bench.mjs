/**
 * HTML paste in a real browser (Chromium): 1 MB of a documentation page pasted into a note must
 * never hold the page longer than 100 ms (heartbeat of zero-delay messages), and 20 MB must be
 * pasted or declined (its plain text pasted) within 10 s. Then the converter's time per MB of
 * HTML beside turndown's on the same HTML, both reading it with the browser's parser: target
 * ratio 1.5 or below.
 *
 * Run: npx vite build && node bench/paste.bench.mjs
 */
import { existsSync } from "node:fs";
import path from "node:path";
import { rolldown } from "rolldown";
import { startSession } from "../tests/browser/lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "..");
const NO_SERVICES = JSON.stringify({ sync: { url: "", publishableKey: "" }, apiBase: "" });
const TARGET_HOLD_MS = 100;
const TARGET_LARGE_MS = 10_000;
const TARGET_RATIO = 1.5;

if (!existsSync(path.join(root, "dist/index.html"))) {
  console.error("dist/ is missing: run `npx vite build` first");
  process.exit(1);
}

const bundle = await rolldown({
  input: path.join(root, "bench/paste.page.ts"),
  logLevel: "silent",
  transform: {
    define: {
      "process.env.NODE_ENV": '"production"',
      __QUILLET_SERVICES__: NO_SERVICES,
      __QUILLET_REPORTS_DSN__: '""',
    },
  },
});
const { output } = await bundle.generate({ format: "esm", minify: true, codeSplitting: false });

const verdict = (ok) => (ok ? "ok" : "OVER TARGET");
const session = await startSession();
let failed = false;
try {
  const page = await session.page("index.html");
  await page.addScriptTag({ content: output[0].code, type: "module" });
  await page.waitForFunction(() => window.pasteBench !== undefined, null, { timeout: 60_000 });
  console.log("HTML paste (Chromium)");
  for (const [mb, limit] of [
    [0.26, TARGET_LARGE_MS],
    [1, TARGET_LARGE_MS],
    [20, TARGET_LARGE_MS],
  ]) {
    const r = await page.evaluate(([b, l]) => window.pasteBench.paste(b, l), [mb * 1e6, limit + 5000]);
    const holdOk = mb > 1 || r.converting <= TARGET_HOLD_MS;
    const doneOk = r.inserted > 0 && r.done <= TARGET_LARGE_MS;
    failed ||= !holdOk || !doneOk;
    console.log(
      `  ${(r.bytes / 1e6).toFixed(2)} MB: longest hold while converting ${r.converting.toFixed(0)} ms${mb <= 1 ? ` (target ${TARGET_HOLD_MS} ms) ${verdict(holdOk)}` : ""}; ` +
        `the editor taking in the text ${r.dispatchMs.toFixed(0)} ms, longest hold in all ${r.longest.toFixed(0)} ms; ` +
        `${r.declined ? "declined (plain text pasted)" : `${r.inserted} characters pasted`} after ${r.done.toFixed(0)} ms (target ${TARGET_LARGE_MS} ms) ${verdict(doneOk)}`,
    );
  }
  const { ours, theirs } = await page.evaluate(() => window.pasteBench.ratio(1e6));
  const ratio = ours / theirs;
  failed ||= ratio > TARGET_RATIO;
  console.log(
    `  converter ${ours.toFixed(0)} ms/MB, turndown ${theirs.toFixed(0)} ms/MB: ratio ${ratio.toFixed(2)} (target ${TARGET_RATIO}) ${verdict(ratio <= TARGET_RATIO)}`,
  );
} finally {
  await session.close();
}
process.exitCode = failed ? 1 : 0;
