/**
 * Worst wall time of one calculator line, over random calls of every enabled
 * function on arguments of growing size (the generator of the work-budget
 * property test, here with three-argument shapes and more calls). Each line runs
 * twice and its faster run counts, so one collection pause or a function's
 * first build does not decide the figure. A line over budget gives no result;
 * its time is counted all the same.
 * Target: the worst line at most 50 ms.
 *
 * The lines run in a worker thread (calc-budget.worker.mjs): a line still running
 * after STOP_MS is stopped there and counted as taking at least that long, and
 * the bench goes on in a fresh worker, so one line that would run for hours (a
 * freeze of the window it stands for) is reported instead of hanging the bench.
 *
 * Also printed: the worst CPU time of a line, and the load of the machine (on a
 * busy machine the wall times count the time other processes had the processor).
 *
 * Run: node tools/run-ts.mjs bench/calc-budget.bench.ts
 * (CALLS=n for another count; PROGRESS_FILE=path keeps the line being run there).
 */
import { writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { Worker } from "node:worker_threads";
import { createCalculator, loadCalculator } from "../ui/src/calc/calculator";
import { acceptedShapes, enabledFunctionNames, randomCalls } from "../ui/src/calc/randomCalls";

const TARGET_MS = 50;
/** A line (both runs) still running after this long is stopped and counted as taking this long. */
const STOP_MS = 10_000;
const calls = Number(process.env.CALLS ?? 3000);

await loadCalculator();
const calc = createCalculator(null);
const names = enabledFunctionNames(calc);
const started = performance.now();
const shapes = acceptedShapes(calc, names);
console.log(
  `${names.length} functions, ${shapes.length} argument shapes they take (found in ${Math.round(performance.now() - started)} ms)`,
);

type Timing = { ms: number; cpu: number; units: number; answered: boolean };

/** A worker thread with a calculator of its own, ready for lines. */
function startWorker(): Promise<Worker> {
  const worker = new Worker(path.resolve("bench/calc-budget.worker.mjs"));
  return new Promise((resolve, reject) => {
    worker.once("message", () => resolve(worker));
    worker.once("error", reject);
  });
}

let worker = await startWorker();
/** The line's timing, or null when it was stopped after STOP_MS (the worker is then replaced). */
async function run(line: string): Promise<Timing | null> {
  const current = worker;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const answer = await Promise.race([
    new Promise<Timing>((resolve, reject) => {
      current.once("message", resolve);
      current.once("error", reject);
      current.postMessage(line);
    }),
    new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), STOP_MS))),
  ]);
  clearTimeout(timer);
  current.removeAllListeners("message");
  current.removeAllListeners("error");
  if (answer === null) {
    await current.terminate();
    worker = await startWorker();
  }
  return answer;
}

const times: (Timing & { line: string; stopped: boolean })[] = [];
const progress = process.env.PROGRESS_FILE;
for (const call of randomCalls(shapes, 18, calls)) {
  if (progress) writeFileSync(progress, call.line);
  const timing = await run(call.line);
  times.push(
    timing === null
      ? { ms: STOP_MS, cpu: STOP_MS, units: NaN, answered: false, line: call.line, stopped: true }
      : { ...timing, line: call.line, stopped: false },
  );
}
await worker.terminate();
times.sort((a, b) => b.ms - a.ms);
const stopped = times.filter((t) => t.stopped).length;
console.log(
  `${calls} lines, ${times.filter((t) => t.answered).length} with a result, ${stopped} stopped after ${STOP_MS} ms; the slowest:`,
);
for (const t of times.slice(0, 10)) {
  const line = t.line.length > 100 ? t.line.slice(0, 97) + "..." : t.line;
  console.log(
    `  ${t.stopped ? "≥" : " "}${t.ms.toFixed(1).padStart(7)} ms  (CPU ${t.cpu.toFixed(1).padStart(6)} ms)  ${(t.stopped ? "?" : String(Math.round(t.units))).padStart(9)} units  ${t.answered ? "result   " : "no result"}  ${line}`,
  );
}
const worst = times[0].ms;
const worstCpu = Math.max(...times.map((t) => t.cpu));
console.log(
  `worst calculator line: ${stopped > 0 ? "≥ " : ""}${worst.toFixed(1)} ms (target ≤ ${TARGET_MS} ms) ${worst <= TARGET_MS ? "OK" : "OVER"}`,
);
// On a machine shared with other work the wall time also counts the time others had the processor.
console.log(
  `worst CPU time of a line: ${worstCpu.toFixed(1)} ms; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} processors`,
);
