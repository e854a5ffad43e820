/**
 * The page inside a phone host, in Chromium: 1,000 notes of about 2 KB in the page's storage,
 * one of them open. From a "type" command of one character to the snapshot posted to the host
 * (the editor's change, the store's update, the rebuild and its JSON text). Targets: median
 * within one frame (16 ms), p95 within two (33 ms); the machine's load is printed beside them.
 * That only the edited note's total is evaluated again, and only changed notes are written to
 * JSON again, is checked by the unit tests of ui/src/model/phone/snapshot.test.ts, not here.
 *
 * Run: npx vite build && node bench/phone.bench.mjs
 */
import { existsSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import path from "node:path";
import { startSession } from "../tests/browser/lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "..");
const NOTES = 1000;
const NOTE_BYTES = 2048;
const WARMUP = 10;
const ROUNDS = 60;
const TARGET_MS = 16;
const TARGET_P95_MS = 33;

if (!existsSync(path.join(root, "dist/index.html"))) {
  console.error("dist/ is missing: run `npx vite build` first");
  process.exit(1);
}

/** Before the page's code: the notes in storage and a host that stamps every post's arrival. */
function seedAndHost({ notes, bytes }) {
  if (!localStorage.getItem("note:bench-0")) {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true }));
    const lines = ["Groceries 12.50 €", "rent = 1200", "rent * 12", "- [ ] call the bank", "| a | 12 |", "20% of 300"];
    for (let i = 0; i < notes; i++) {
      let text = `Note ${i}\n`;
      for (let j = 0; text.length < bytes; j++) text += `${lines[(i + j) % lines.length]} ${j}\n`;
      localStorage.setItem(`note:Group ${i % 10}/bench-${i}`, text);
      localStorage.setItem(`note-time:Group ${i % 10}/bench-${i}`, String(Date.now() - i * 3_600_000));
    }
  }
  const host = { posts: 0, lastAt: 0, lastBytes: 0 };
  window.__benchHost = host;
  window.QuilletShell = {
    post(json) {
      host.posts += 1;
      host.lastAt = performance.now();
      host.lastBytes = json.length;
    },
    event() {},
  };
}

const session = await startSession();
try {
  const context = await session.browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true });
  await context.addInitScript(seedAndHost, { notes: NOTES, bytes: NOTE_BYTES });
  const page = await session.page("", context);
  await page.waitForFunction(() => window.__benchHost.posts > 0);
  await page.waitForFunction(() => window.__quilletShell !== undefined);
  const id = "Group 3/bench-3";
  await page.evaluate((note) => window.__quilletShell(JSON.stringify({ type: "open", id: note })), id);
  await page.waitForSelector(".phone-app .cm-content");
  await page.evaluate(() => window.__quilletShell(JSON.stringify({ type: "focus" })));
  await page.waitForTimeout(500);

  const samples = [];
  let bytes = 0;
  for (let i = 0; i < WARMUP + ROUNDS; i++) {
    const ms = await page.evaluate(
      async (ch) => {
        const host = window.__benchHost;
        const before = host.posts;
        const start = performance.now();
        window.__quilletShell(JSON.stringify({ type: "type", text: ch }));
        while (host.posts === before) await new Promise((r) => setTimeout(r, 0));
        const took = host.lastAt - start;
        // Let the store's later writes settle before the next sample.
        await new Promise((r) => setTimeout(r, 30));
        return took;
      },
      String(i % 10),
    );
    if (i >= WARMUP) samples.push(ms);
    bytes = await page.evaluate(() => window.__benchHost.lastBytes);
  }
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  const p95 = samples[Math.floor(samples.length * 0.95)];
  const verdict = (value, target) =>
    `${value.toFixed(1)} ms (target ≤ ${target} ms: ${value <= target ? "met" : "MISSED"})`;
  console.log(
    `phone: "type" of one character → snapshot posted, ${NOTES} notes of ${NOTE_BYTES} B, snapshot ${(bytes / 1024).toFixed(0)} KB: ` +
      `median ${verdict(median, TARGET_MS)}, p95 ${verdict(p95, TARGET_P95_MS)}; ` +
      `load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
  );
  await context.close();
  if (median > TARGET_MS || p95 > TARGET_P95_MS) process.exitCode = 1;
} finally {
  await session.close();
}
