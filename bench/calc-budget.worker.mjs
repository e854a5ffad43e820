// The calculator of the budget bench (calc-budget.bench.ts), in a thread of its own so that the
// bench can stop a line that runs far past the budget and go on with the next one. Loads the UI's
// sources through Vite's module loader, as tools/run-ts.mjs does; answers each line it is sent
// with the faster of two runs.
import { parentPort } from "node:worker_threads";
import { createServer } from "vite";

const server = await createServer({
  configFile: false,
  root: process.cwd(),
  logLevel: "error",
  server: { middlewareMode: true, hmr: false, ws: false, watch: null },
  appType: "custom",
});
const { createCalculator, loadCalculator } = await server.ssrLoadModule("/ui/src/calc/calculator.ts");
const { lineWork } = await server.ssrLoadModule("/ui/src/calc/limits.ts");
await loadCalculator();
const calc = createCalculator(null);

parentPort.on("message", (line) => {
  let ms = Infinity;
  let cpu = Infinity;
  let answered = false;
  for (let run = 0; run < 2; run++) {
    const t = performance.now();
    const used = process.cpuUsage();
    try {
      calc.evaluate(line);
      answered = true;
    } catch {
      answered = false;
    }
    const spent = process.cpuUsage(used);
    ms = Math.min(ms, performance.now() - t);
    cpu = Math.min(cpu, (spent.user + spent.system) / 1000);
  }
  parentPort.postMessage({ ms, cpu, units: lineWork(calc.math), answered });
});
parentPort.postMessage("ready");
