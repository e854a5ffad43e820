// A 50 MB note (761,000 lines) in the test build of the app (build-e2e) under a private X
// server: the longest time the notes window's page was held without running its event loop
// (1) while the note opens, from the go-to-note choice until the text is shown and the page
// has been quiet for a while, and (2) while one typed character is saved, until the file on
// disk holds it and the page is quiet again. The file must then hold the whole note with the
// character. Target: under 1 s each.
import { spawnSync } from "node:child_process";
import { readFileSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";

const LINES = 761_000;
const TARGET_MS = 1000;
// The page counts as settled after this long without a hold over 100 ms.
const QUIET_MS = 3000;

if (!process.env.QUILLET_BENCH_X) {
  const inner = spawnSync(
    "dbus-run-session",
    [
      "--",
      "xvfb-run",
      "-a",
      "-s",
      "-screen 0 1440x900x24 -nolisten tcp",
      "bash",
      "-c",
      `openbox >/dev/null 2>&1 &
       for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
       QUILLET_BENCH_X=1 "$0" "$1"; s=$?; kill %1; exit $s`,
      process.execPath,
      import.meta.filename,
    ],
    { stdio: "inherit" },
  );
  process.exit(inner.status ?? 1);
}

const { App, makeHome, waitFor } = await import("../tests/e2e/lib/app.mjs");

function largeNote() {
  const lines = new Array(LINES);
  for (let i = 0; i < LINES; i++) {
    lines[i] =
      i % 5 === 0
        ? `Week ${i}: groceries ${i % 97},50 € + coffee 3.40 $ * 5 and some more`
        : `Line ${i} of a long note, with a few plain words, sixty-six bytes`;
  }
  return lines.join("\n") + "\n";
}

const home = makeHome();
const folder = path.join(home, "Documents", "Quillet");
mkdirSync(folder, { recursive: true });
const file = path.join(folder, "Big.md");
const text = largeNote();
writeFileSync(file, text);
const size = statSync(file).size;

// The longest hold of the page's event loop since the last reset, in ms.
const MONITOR = `
  if (!window.holdMonitor) {
    const monitor = (window.holdMonitor = { max: 0, lastLong: performance.now(), last: performance.now() });
    const tick = () => {
      const now = performance.now();
      const gap = now - monitor.last;
      if (gap > monitor.max) monitor.max = gap;
      if (gap > 100) monitor.lastLong = now;
      monitor.last = now;
      setTimeout(tick, 5);
    };
    tick();
  }
  holdMonitor.max = 0;
  holdMonitor.lastLong = performance.now();
  return true;`;
// A hold still under way when this runs counts too: the script runs as the first task after a
// long hold, before the monitor's own tick has seen it end.
const quiet = `
  const monitor = holdMonitor;
  const now = performance.now();
  const pending = now - monitor.last;
  if (pending > monitor.max) monitor.max = pending;
  if (pending > 100) monitor.lastLong = now;
  return now - monitor.lastLong > ${QUIET_MS} ? monitor.max : 0;`;

const app = new App(home);
let openMs;
let saveMs;
try {
  await app.ready("main");
  await waitFor(() => app.eval("main", "return document.querySelector('.cm-content') !== null"), { what: "editor" });
  await app.eval("main", MONITOR);
  await app.eval(
    "main",
    `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyP', ctrlKey: true }));
     await new Promise((r) => requestAnimationFrame(r));
     const row = [...document.querySelectorAll('.quick-open .note-item')].find((r) => r.textContent.includes('Big'));
     row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
     return true;`,
  );
  await waitFor(
    () => app.eval("main", "return document.querySelector('.cm-line')?.textContent.startsWith('Week 0:')"),
    { timeout: 300_000, what: "the large note in the editor" },
  );
  openMs = await waitFor(() => app.eval("main", quiet), { timeout: 300_000, what: "the page settled" });

  await app.eval(
    "main",
    `${MONITOR.replace("return true;", "")}
     const line = document.querySelector('.cm-line');
     document.querySelector('.cm-content').focus();
     getSelection().collapse(line.firstChild, 0);
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     document.execCommand('insertText', false, '7');
     return true;`,
  );
  await waitFor(() => statSync(file).size === size + 1, { timeout: 300_000, interval: 250, what: "the save" });
  saveMs = await waitFor(() => app.eval("main", quiet), { timeout: 300_000, what: "the page settled" });
  const saved = readFileSync(file, "utf8");
  if (saved !== "7" + text) throw new Error(`the saved note differs from the typed one (${saved.length} characters)`);
} finally {
  await app.stop();
}

const verdict = (ms) => (ms < TARGET_MS ? "ok" : "OVER TARGET");
console.log(
  `large note (${(size / 1e6).toFixed(1)} MB, ${LINES.toLocaleString("en")} lines), longest hold of the page:`,
);
console.log(`  open            ${openMs.toFixed(0)} ms (target < ${TARGET_MS} ms) ${verdict(openMs)}`);
console.log(`  save a keystroke ${saveMs.toFixed(0)} ms (target < ${TARGET_MS} ms) ${verdict(saveMs)}`);
if (openMs >= TARGET_MS || saveMs >= TARGET_MS) process.exitCode = 1;
