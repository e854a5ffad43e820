// Keystroke latency of the note editor in the app's own engine (WebKitGTK): the test build of
// the app (build-e2e) under a private X server opens a note of calculations of 2,000 and then
// 10,000 lines (the same note as editor.bench.mjs), and real key presses type a digit and
// delete it again in its middle. Each sample runs from the key's keydown in the page to the
// paint of the first frame after the editor changed its lines. Targets as in Chromium: median
// 16 ms, p95 33 ms at 2,000 lines; the 10,000-line median within 1.3 times the 2,000-line one.
// The 2,000-line note is measured once more with the list of line references open after an
// "@" on a new line below the middle one (a letter typed and deleted there; target median
// 16 ms). The app runs with WebKit's compositing as users run it, not switched off as in the tests;
// the machine's load is printed beside the figures.
import { execFile, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { cpus, loadavg } from "node:os";
import { promisify } from "node:util";

const WARMUP = 20;
const SAMPLES = 200;
const TARGET_MEDIAN_MS = 16;
const TARGET_P95_MS = 33;
const TARGET_RATIO = 1.3;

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

const run = promisify(execFile);
const { App, makeHome, waitFor } = await import("../tests/e2e/lib/app.mjs");

function block(n, id) {
  return [
    `## Week ${n}`,
    `Rent: ${1000 + n} € <!--#${id}-->`,
    `Groceries: ${(n % 90) + 10},50 € <!--#${id + 1}-->`,
    `Coffee 3.${n % 10}0 $ * 5`,
    `{@${id}} + {@${id + 1}}`,
    `sum`,
    ``,
    `15% от ${200 + n}`,
    `${n * 3 + 100} + 10%`,
    `${1 + (n % 9)} km + ${(n % 900) + 100} m`,
    `SUM(${n}; ${n + 1}; ${n + 2})`,
    `Price = ${n}.5 * 2 <!--#${id + 2} var-->`,
    `{@${id + 2}} / 3`,
    `prev * 2`,
    `Some plain words about week ${n}`,
    `avg`,
    ``,
  ];
}

function note(count) {
  const lines = ["# Budget"];
  for (let n = 0; lines.length < count; n++) lines.push(...block(n, 10 + n * 3));
  lines.length = count - 1;
  lines.push("total");
  return lines;
}

// Times each keystroke in the page: keydown, then the editor's change of its lines, then the
// frame after it. With accelerated compositing off, WebKit runs a frame's animation callbacks,
// layout and paint on the page's main thread in one task and hands the painted bitmap to the UI
// process at its end, so a zero-delay timer set in the frame's callback runs once that frame is
// painted: the same moment as the message that marks "painted" in Chromium. A message over a
// MessageChannel from the same callback comes 4–5 ms later here, while the page's main thread is
// free, because WebKit passes port messages through its network process; its median is printed
// beside the painted one.
// With the reference list open the keystroke is done once the list shows the options for the
// typed text, not while it waits on a query (greyed out, with the options of the text before).
const probe = (references) => `
  const editor = document.querySelector('.cm-editor');
  const content = editor.querySelector('.cm-content');
  const probe = (window.keystrokeProbe = { samples: [], messaged: [], pressedAt: null });
  let typed = false;
  window.addEventListener('keydown', () => { probe.pressedAt = performance.now(); typed = false; }, { capture: true });
  new MutationObserver((records) => {
    const start = probe.pressedAt;
    if (start === null) return;
    typed ||= records.some((r) => content.contains(r.target));
    if (!typed) return;
    if (${references}) {
      const list = editor.querySelector('.cm-tooltip-autocomplete');
      if (!list || list.classList.contains('cm-tooltip-autocomplete-disabled')) return;
    }
    probe.pressedAt = null;
    requestAnimationFrame(() => {
      setTimeout(() => probe.samples.push(performance.now() - start), 0);
      const channel = new MessageChannel();
      channel.port1.onmessage = () => probe.messaged.push(performance.now() - start);
      channel.port2.postMessage(null);
    });
  }).observe(${references} ? editor : content, {
    subtree: true,
    childList: true,
    characterData: true,
    attributeFilter: ${references} ? ['class'] : undefined,
  });
  return true;`;

async function measure(count, references = false) {
  const home = makeHome();
  const folder = path.join(home, "Documents", "Quillet");
  mkdirSync(folder, { recursive: true });
  const lines = note(count);
  writeFileSync(path.join(folder, "Входящие.md"), lines.join("\n"));
  let target = Math.floor(count / 2);
  while (!/^\d+ \+ 10%$/.test(lines[target])) target++;
  // With WebKit's compositing as users run it: the test builds' default of switching it off
  // changes how the page under the reference list is repainted.
  const app = new App(home, { env: { WEBKIT_DISABLE_COMPOSITING_MODE: null } });
  try {
    await app.ready("main");
    await waitFor(() => app.eval("main", "return document.querySelector('.cm-line[data-result]') !== null"), {
      what: "the note's results",
    });
    // Scroll the target line into view and put the cursor after its first digit.
    await waitFor(
      () =>
        app.eval(
          "main",
          `const scroller = document.querySelector('.cm-scroller');
           const wanted = ${JSON.stringify(lines[target])};
           const shown = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent === wanted);
           if (!shown) { scroller.scrollTop = scroller.scrollHeight * ${target / count} - 200; return false; }
           document.querySelector('.cm-content').focus();
           getSelection().collapse(shown.firstChild, 1);
           return true;`,
        ),
      { what: "the middle line on screen" },
    );
    if (references) {
      // A new line "see @" below the middle one, with the list of the note's value lines open.
      await run("xdotool", ["key", "End", "Return", "s", "e", "e", "space", "at"]);
      await waitFor(() => app.eval("main", "return document.querySelector('.cm-tooltip-autocomplete li') !== null"), {
        what: "the reference list",
      });
    }
    await app.eval("main", probe(references));
    const keystroke = async (key) => {
      const before = await app.eval("main", "return keystrokeProbe.samples.length");
      await run("xdotool", ["key", key]);
      await waitFor(() => app.eval("main", `return keystrokeProbe.samples.length > ${before}`), {
        interval: 5,
        what: "the keystroke painted",
      });
    };
    const typed = references ? "R" : "7";
    for (let i = 0; i < WARMUP; i++) await keystroke(i % 2 ? "BackSpace" : typed);
    await app.eval("main", "keystrokeProbe.samples.length = 0; keystrokeProbe.messaged.length = 0; return true;");
    for (let i = 0; i < SAMPLES; i++) await keystroke(i % 2 ? "BackSpace" : typed);
    // The list must have stayed open through every keystroke for the samples to mean anything.
    if (
      references &&
      !(await app.eval("main", "return document.querySelector('.cm-tooltip-autocomplete li') !== null"))
    )
      throw new Error("the reference list closed");
    const samples = (await app.eval("main", "return keystrokeProbe.samples")).sort((a, b) => a - b);
    const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
    const messaged = (await app.eval("main", "return keystrokeProbe.messaged")).sort((a, b) => a - b);
    return { median: at(0.5), p95: at(0.95), count: samples.length, messaged: messaged[messaged.length >> 1] };
  } finally {
    await app.stop();
  }
}

// WebKit gives pages whole milliseconds, and a median of them comes back as 15.999… or 16.000…1:
// the verdict is on the figure as printed.
const verdict = (value, target) => (Number(value.toFixed(2)) <= target ? "ok" : "OVER TARGET");
const small = await measure(2000);
const large = await measure(10000);
const listed = await measure(2000, true);
const ratio = large.median / small.median;
console.log(
  `editor keystroke → painted results (WebKitGTK, the app), ${small.count} keystrokes per note; ` +
    `load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
);
console.log(
  `  2,000 lines:  median ${small.median.toFixed(1)} ms (target ${TARGET_MEDIAN_MS} ms) ${verdict(small.median, TARGET_MEDIAN_MS)}`,
);
console.log(
  `                p95    ${small.p95.toFixed(1)} ms (target ${TARGET_P95_MS} ms) ${verdict(small.p95, TARGET_P95_MS)}`,
);
console.log(
  `  2,000 lines, "@" list open: median ${listed.median.toFixed(1)} ms (target ${TARGET_MEDIAN_MS} ms) ${verdict(listed.median, TARGET_MEDIAN_MS)}, p95 ${listed.p95.toFixed(1)} ms`,
);
console.log(`  10,000 lines: median ${large.median.toFixed(1)} ms, p95 ${large.p95.toFixed(1)} ms`);
console.log(
  `                median ÷ 2,000-line median ${ratio.toFixed(2)} (target ${TARGET_RATIO}) ${verdict(ratio, TARGET_RATIO)}`,
);
console.log(
  `  port message from the frame's callback (through the network process), medians: 2,000 lines ${small.messaged.toFixed(1)} ms, "@" list ${listed.messaged.toFixed(1)} ms, 10,000 lines ${large.messaged.toFixed(1)} ms`,
);
