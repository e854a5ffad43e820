// Start-up of the release build (build/) under a private X server, each run from a fresh home as a
// first-time user has it: from the process start to the notes window mapped and to its editor ready
// for typing (the page's "quillet-editor-ready" mark), beside a bare WebKitGTK 4.1 window (built
// from bench/native/bare_window.c) loading a one-line page from a custom scheme in the same run.
// Prints the medians, where the app's time goes, and the ratio against its target.
import {
  bareWindowExecutable,
  freshEnv,
  freshHome,
  insideX,
  median,
  releaseBuild,
  removeHome,
  startTraced,
} from "./native/harness.mjs";

const RUNS = Number(process.env.QUILLET_BENCH_STARTUP_RUNS ?? 7);
const TARGET = 1.5;

insideX(import.meta.filename);
const releaseExecutable = releaseBuild();

const bare = bareWindowExecutable();
const bareRuns = [];
const appRuns = [];

async function runBare() {
  const home = freshHome();
  const run = startTraced(bare, [], freshEnv(home));
  try {
    const finished = await run.until("load-finished");
    const mapped = await run.until("mapped");
    return { mapped: mapped - run.started, finished: finished - run.started };
  } finally {
    await run.stop();
    removeHome(home);
  }
}

async function runApp() {
  const home = freshHome();
  const run = startTraced(releaseExecutable, [], freshEnv(home, { QUILLET_STARTUP_TRACE: "1" }), {
    stream: "stderr",
    prefix: "quillet-startup",
  });
  try {
    await run.until("main-editor-ready");
    await run.until("main-mapped");
    const steps = {};
    for (const [step, at] of run.steps) steps[step] = at - run.started;
    return steps;
  } finally {
    await run.stop();
    removeHome(home);
  }
}

// One warm-up of each, so the first measured run does not pay for cold disk caches.
await runBare();
await runApp();
for (let i = 0; i < RUNS; i++) {
  bareRuns.push(await runBare());
  appRuns.push(await runApp());
}

const med = (xs, key) => median(xs.map((x) => x[key]).filter((v) => v !== undefined));
const bareFinished = med(bareRuns, "finished");
const ready = med(appRuns, "main-editor-ready");
console.log(`start-up, median of ${RUNS} runs from a fresh home (ms after the process start):`);
console.log(
  `  bare WebKitGTK window: mapped ${med(bareRuns, "mapped").toFixed(0)}, load-finished ${bareFinished.toFixed(0)}`,
);
const order = [...new Set(appRuns.flatMap((r) => Object.keys(r)))].sort((a, b) => med(appRuns, a) - med(appRuns, b));
console.log(`  app: ${order.map((k) => `${k} ${med(appRuns, k).toFixed(0)}`).join(", ")}`);
const ratio = ready / bareFinished;
console.log(
  `  editor ready ${ready.toFixed(0)} ms / bare load-finished ${bareFinished.toFixed(0)} ms = ${ratio.toFixed(2)} (target <= ${TARGET.toFixed(2)}) ${ratio <= TARGET ? "ok" : "MISSED"}`,
);
