/**
 * Worst wall time of one calculator line, over random calls of every enabled
 * function on arguments of growing size (the generator of the work-budget
 * property test, here with three-argument shapes and more calls). Each line runs
 * twice and its faster run counts, so one collection pause or a function's
 * first build does not decide the figure. A line over budget gives no result;
 * its time is counted all the same.
 * Target: the worst line at most 50 ms.
 *
 * Also printed: the worst CPU time of a line, and the load of the machine (on a
 * busy machine the wall times count the time other processes had the processor).
 *
 * Run: node tools/run-ts.mjs bench/calc-budget.bench.ts
 * (CALLS=n for another count; PROGRESS_FILE=path keeps the line being run there).
 */
import { writeFileSync } from "node:fs";
import os from "node:os";
import { createCalculator, loadCalculator } from "../ui/src/calc/calculator";
import { lineWork } from "../ui/src/calc/limits";
import { acceptedShapes, enabledFunctionNames, randomCalls } from "../ui/src/calc/randomCalls";

const TARGET_MS = 50;
const calls = Number(process.env.CALLS ?? 3000);

await loadCalculator();
const calc = createCalculator(null);
const names = enabledFunctionNames(calc);
const started = performance.now();
const shapes = acceptedShapes(calc, names);
console.log(
  `${names.length} functions, ${shapes.length} argument shapes they take (found in ${Math.round(performance.now() - started)} ms)`,
);

const times: { ms: number; cpu: number; line: string; units: number; answered: boolean }[] = [];
const progress = process.env.PROGRESS_FILE;
for (const call of randomCalls(shapes, 18, calls)) {
  if (progress) writeFileSync(progress, call.line);
  let ms = Infinity;
  let cpu = Infinity;
  let answered = false;
  for (let run = 0; run < 2; run++) {
    const t = performance.now();
    const used = process.cpuUsage();
    try {
      calc.evaluate(call.line);
      answered = true;
    } catch {
      answered = false;
    }
    const spent = process.cpuUsage(used);
    ms = Math.min(ms, performance.now() - t);
    cpu = Math.min(cpu, (spent.user + spent.system) / 1000);
  }
  times.push({ ms, cpu, line: call.line, units: lineWork(calc.math), answered });
}
times.sort((a, b) => b.ms - a.ms);
console.log(`${calls} lines, ${times.filter((t) => t.answered).length} with a result; the slowest:`);
for (const t of times.slice(0, 10)) {
  const line = t.line.length > 100 ? t.line.slice(0, 97) + "..." : t.line;
  console.log(
    `  ${t.ms.toFixed(1).padStart(7)} ms  (CPU ${t.cpu.toFixed(1).padStart(6)} ms)  ${String(Math.round(t.units)).padStart(9)} units  ${t.answered ? "result   " : "no result"}  ${line}`,
  );
}
const worst = times[0].ms;
const worstCpu = Math.max(...times.map((t) => t.cpu));
console.log(
  `worst calculator line: ${worst.toFixed(1)} ms (target ≤ ${TARGET_MS} ms) ${worst <= TARGET_MS ? "OK" : "OVER"}`,
);
// On a machine shared with other work the wall time also counts the time others had the processor.
console.log(
  `worst CPU time of a line: ${worstCpu.toFixed(1)} ms; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} processors`,
);
