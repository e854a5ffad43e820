// Bridge costs in the test build of the app (build-e2e): a trivial command's round trip against a
// bare script-message echo, and a 10 MB file read through the file operations against the same
// bytes served by the asset scheme. Prints the ratios with their targets.
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { randomBytes } from "node:crypto";

if (!process.env.DISPLAY) {
  // Re-run inside a private X server and session bus.
  const inner = spawnSync(
    "dbus-run-session",
    ["--", "xvfb-run", "-a", "-s", "-screen 0 1440x900x24 -nolisten tcp", process.execPath, import.meta.filename],
    { stdio: "inherit" },
  );
  process.exit(inner.status ?? 1);
}

const { App, makeHome } = await import("../tests/e2e/lib/app.mjs");
const home = makeHome();
const file = path.join(home, "Documents", "Quillet", "big.bin");
await import("node:fs").then((fs) => fs.mkdirSync(path.dirname(file), { recursive: true }));
writeFileSync(file, randomBytes(10 * 1024 * 1024));

const app = new App(home, { env: { QUILLET_BENCH_FILE: file } });
try {
  await app.ready("main");
  const calls = 500;
  const roundTrip = await app.eval(
    "main",
    `const shell = window.__QUILLET__;
     const echo = window.webkit.messageHandlers.echo;
     for (let i = 0; i < 50; i++) { await shell.invoke("app|version"); await echo.postMessage({ cmd: "app|version" }); }
     let t = performance.now();
     for (let i = 0; i < ${calls}; i++) await echo.postMessage({ key: "k", cmd: "app|version", args: {} });
     const bare = (performance.now() - t) / ${calls};
     t = performance.now();
     for (let i = 0; i < ${calls}; i++) await shell.invoke("app|version");
     const bridge = (performance.now() - t) / ${calls};
     return { bare, bridge };`,
  );
  const read = await app.eval(
    "main",
    `const shell = window.__QUILLET__;
     const best = async (f) => { let m = Infinity; for (let i = 0; i < 5; i++) { const t = performance.now(); await f(); m = Math.min(m, performance.now() - t); } return m; };
     let size = 0;
     const viaFiles = await best(async () => {
       const text = await shell.invoke("fs|read_file", { path: ${JSON.stringify(file)} });
       size = Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).length;
     });
     let served = 0;
     const viaScheme = await best(async () => { served = (await (await fetch("/__bench")).arrayBuffer()).byteLength; });
     return { viaFiles, viaScheme, size, served };`,
  );
  const bridgeRatio = roundTrip.bridge / roundTrip.bare;
  const readRatio = read.viaFiles / read.viaScheme;
  console.log(`trivial command: bridge ${roundTrip.bridge.toFixed(3)} ms, bare echo ${roundTrip.bare.toFixed(3)} ms`);
  console.log(`  bridge / echo = ${bridgeRatio.toFixed(2)} (target <= 1.50) ${bridgeRatio <= 1.5 ? "ok" : "MISSED"}`);
  console.log(
    `10 MB read: file operations ${read.viaFiles.toFixed(1)} ms, asset scheme ${read.viaScheme.toFixed(1)} ms`,
  );
  console.log(`  files / scheme = ${readRatio.toFixed(2)} (target <= 3.00) ${readRatio <= 3 ? "ok" : "MISSED"}`);
  if (read.size !== read.served) console.log(`  sizes differ: ${read.size} vs ${read.served}`);
} finally {
  await app.stop();
}
