// Memory of the app (all its processes: the app, the web process and the network process, by
// proportional set size from /proc/<pid>/smaps_rollup), in the test build (build-e2e, whose test
// socket lets the bench watch the pages) under a private X server with a window manager, from a
// fresh home:
//   - idle after start, against a bare WebKitGTK 4.1 window (bench/native/bare_window.c) idle
//     after loading its one-line page;
//   - during a scripted session with real key presses: 50 notes opened by quick open and closed
//     again, 5,000 keystrokes of calculations typed into them, a quick-entry line and an outside
//     edit in every round. The session's figure after its first minute is the baseline; its
//     figure at the end must stay within 1.2 times that.
// By default the session is the ten rounds of that work (a few minutes);
// QUILLET_BENCH_SESSION_MINUTES=10 repeats rounds until ten minutes have passed.
import { execFile } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import {
  bareWindowExecutable,
  freshEnv,
  freshHome,
  insideX,
  removeHome,
  startTraced,
  treePss,
} from "./native/harness.mjs";

insideX(import.meta.filename, { windowManager: true });

const IDLE_TARGET = 1.3;
const GROWTH_TARGET = 1.2;
const NOTES = 50;
const ROUNDS = 10;
const KEYS_PER_NOTE = 100;
const SETTLE_MS = 3000;
const minutes = Number(process.env.QUILLET_BENCH_SESSION_MINUTES ?? 0);

const run = promisify(execFile);
const { App, waitFor } = await import("../tests/e2e/lib/app.mjs");
const mb = (x) => `${x.toFixed(0)} MB`;
const anon = (pss) => pss.parts.reduce((sum, p) => sum + p.anonMb, 0);
// Processes under 1 MB (the sandbox's helpers) count in the total but are left out of the list.
const parts = (pss) =>
  pss.parts
    .filter((p) => p.mb >= 1)
    .map((p) => `${p.name} ${mb(p.mb)} (anonymous ${mb(p.anonMb)})`)
    .join(", ");

// The bare window, idle after its page has loaded.
const bareHome = freshHome();
const bare = startTraced(bareWindowExecutable(), [], freshEnv(bareHome));
await bare.until("load-finished");
await sleep(SETTLE_MS);
const barePss = treePss(bare.proc.pid);
await bare.stop();
removeHome(bareHome);

const home = freshHome();
const notes = path.join(home, "Documents", "Quillet");
mkdirSync(notes, { recursive: true });
const names = Array.from({ length: NOTES }, (_, i) => `session note ${String(i + 1).padStart(2, "0")}`);
for (const name of names) writeFileSync(path.join(notes, `${name}.md`), `${name}\nprice: 12.5\nprice * 4\n`);

const app = new App(home, { env: { WEBKIT_DISABLE_COMPOSITING_MODE: null } });
const key = (...keys) => run("xdotool", ["key", "--clearmodifiers", ...keys]);
const type = (text) => run("xdotool", ["type", "--delay", "4", text]);
// The machine's load at each reading.
const loads = [];
const pss = async () => {
  await sleep(SETTLE_MS);
  loads.push(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
  return treePss(app.proc.pid);
};
const shownNote = () =>
  app.eval("main", "return document.querySelector('.tab.active, [aria-selected=true]')?.textContent ?? ''");

// Typing that a calculating notepad sees all day: sums, units, percentages, variables.
const lines = ["12*3+4", "total = 250 + 125", "total * 1.2", "15% of 80", "3 km in m", "sqrt(144) / 4"];
let keystrokes = 0;
async function typeCalculations(count) {
  let typed = 0;
  for (let i = 0; typed < count; i++) {
    // Each line ends with the Return key: xdotool types "\n" as a Linefeed key, which no editor
    // takes for a line break, so the whole session went into one line.
    const line = lines[i % lines.length];
    await type(line);
    await key("Return");
    typed += line.length + 1;
  }
  keystrokes += typed;
}

async function round(r) {
  for (let n = 0; n < NOTES / ROUNDS; n++) {
    const name = names[(r * (NOTES / ROUNDS) + n) % NOTES];
    await key("ctrl+p");
    await sleep(150);
    await type(name);
    await sleep(150);
    await key("Return");
    await waitFor(async () => (await shownNote()).includes(name), { what: `tab of ${name}` });
    await key("ctrl+End");
    await typeCalculations(KEYS_PER_NOTE);
    await key("ctrl+w");
    await sleep(150);
  }
  // A line through quick entry, then back to the notes window.
  await key("ctrl+shift+space");
  await sleep(400);
  await type(`${r}*21`);
  await key("Return");
  await sleep(400);
  // An outside program edits a note; the app takes it in when its window is used again.
  appendFileSync(path.join(notes, `${names[(r * 7) % NOTES]}.md`), `outside ${r}\n`);
  await run("xdotool", ["search", "--name", "^Quillet$", "windowactivate", "--sync"]).catch(() => undefined);
  await sleep(300);
}

try {
  await app.ready("main");
  await waitFor(() => app.eval("main", "return performance.getEntriesByName('quillet-editor-ready').length > 0"), {
    what: "the editor",
  });
  await waitFor(() => app.eval("quick", "return document.readyState === 'complete'"), {
    what: "the quick-entry page",
  });
  const idle = await pss();

  const started = Date.now();
  let baseline = null;
  let rounds = 0;
  while (rounds < ROUNDS || Date.now() - started < minutes * 60_000) {
    await round(rounds++);
    if (!baseline && Date.now() - started >= 60_000) baseline = await pss();
  }
  baseline ??= idle;
  const end = await pss();
  const elapsed = (Date.now() - started) / 60_000;

  const idleRatio = idle.total / barePss.total;
  const growth = end.total / baseline.total;
  console.log(`bare WebKitGTK window idle: ${mb(barePss.total)} (${parts(barePss)})`);
  console.log(`app idle after start: ${mb(idle.total)} (${parts(idle)})`);
  console.log(
    `  app / bare = ${idleRatio.toFixed(2)} (target <= ${IDLE_TARGET.toFixed(2)}) ${idleRatio <= IDLE_TARGET ? "ok" : "MISSED"}`,
  );
  console.log(
    `session: ${rounds} rounds in ${elapsed.toFixed(1)} min, ${rounds * (NOTES / ROUNDS)} notes opened and closed, ${keystrokes} keystrokes`,
  );
  console.log(`  after its first minute ${mb(baseline.total)} (${parts(baseline)})`);
  console.log(`  at the end ${mb(end.total)} (${parts(end)})`);
  console.log(
    `  end / first minute = ${growth.toFixed(2)} (target <= ${GROWTH_TARGET.toFixed(2)}) ${growth <= GROWTH_TARGET ? "ok" : "MISSED"}`,
  );
  // The shared libraries' part of PSS shrinks and grows as other programs map the same files, so
  // on a busy machine only the anonymous part compares readings taken minutes apart.
  console.log(
    `  anonymous: bare window ${mb(anon(barePss))}, app idle ${mb(anon(idle))}, after the first minute ${mb(anon(baseline))}, at the end ${mb(anon(end))} (end / first minute ${(anon(end) / anon(baseline)).toFixed(2)}; load ${loads.join(" ")})`,
  );
} finally {
  await app.stop();
}
