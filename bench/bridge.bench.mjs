// Bridge costs in the test build of the app (build-e2e): a trivial command's round trip against a
// bare script-message echo; a 10 MB file read through the bridge's readFile (and, for reference,
// through "fs|read_file" as Base64 in JSON) against the same bytes served by the asset scheme; and
// a 100 MB read: how long the host's main loop waits meanwhile and how much memory it takes.
// Prints the figures with their targets.
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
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

const big = path.join(home, "Documents", "Quillet", "bigger.bin");
const BIG_MB = 100;
// A pause a user would notice in the windows the host draws.
const MAIN_LOOP_TARGET_MS = 100;
const { pingEvery, processTree } = await import("./native/harness.mjs");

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
  // First (so that the peaks are its own), 100 MB through readFile: the host's main loop keeps answering (pinged through the test socket
  // every 5 ms), and the peak memory of the host and of the web process grows by at most the
  // file's size and twice its size.
  writeFileSync(big, Buffer.alloc(BIG_MB * 1024 * 1024, 7));
  const peak = () => {
    const out = { host: 0, web: 0 };
    for (const pid of processTree(app.proc.pid)) {
      try {
        const status = readFileSync(`/proc/${pid}/status`, "utf8");
        const kb = Number(status.match(/^VmHWM:\s+(\d+) kB/m)?.[1] ?? 0) / 1024;
        if (pid === app.proc.pid) out.host = kb;
        else if (status.match(/^Name:\s+WebKitWebProces/m)) out.web = Math.max(out.web, kb);
      } catch {
        // gone meanwhile
      }
    }
    return out;
  };
  const idle = await pingEvery(app.socket, 5);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const idleLongest = await idle.stop();
  const before = peak();
  const pinger = await pingEvery(app.socket, 5);
  const bigRead = await app.eval(
    "main",
    `const t = performance.now(); const n = (await window.__QUILLET__.readFile(${JSON.stringify(big)})).length;
     return { ms: performance.now() - t, n };`,
  );
  const longest = await pinger.stop();
  const after = peak();
  const fileMb = BIG_MB;
  const hostGrowth = after.host - before.host;
  const webGrowth = after.web - before.web;
  console.log(
    `${BIG_MB} MB read: ${bigRead.ms.toFixed(0)} ms, ${bigRead.n === BIG_MB * 1024 * 1024 ? "all bytes" : `${bigRead.n} bytes`}`,
  );
  console.log(
    `  longest main-loop answer meanwhile ${longest.toFixed(1)} ms (2 s idle before: ${idleLongest.toFixed(1)} ms; target < ${MAIN_LOOP_TARGET_MS}) ${longest < MAIN_LOOP_TARGET_MS ? "ok" : "MISSED"}`,
  );
  console.log(
    `  peak memory growth: host ${hostGrowth.toFixed(0)} MB (target < ${fileMb}), web process ${webGrowth.toFixed(0)} MB (target <= ${2 * fileMb}) ${hostGrowth < fileMb && webGrowth <= 2 * fileMb ? "ok" : "MISSED"}`,
  );
  const read = await app.eval(
    "main",
    `const shell = window.__QUILLET__;
     const best = async (f) => { let m = Infinity; for (let i = 0; i < 5; i++) { const t = performance.now(); await f(); m = Math.min(m, performance.now() - t); } return m; };
     let size = 0;
     const viaJson = await best(async () => {
       const text = await shell.invoke("fs|read_file", { path: ${JSON.stringify(file)} });
       size = Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).length;
     });
     let streamed = 0;
     const viaRead = await best(async () => { streamed = (await shell.readFile(${JSON.stringify(file)})).length; });
     let served = 0;
     const viaScheme = await best(async () => { served = (await (await fetch("/__bench")).arrayBuffer()).byteLength; });
     return { viaJson, viaRead, viaScheme, size, streamed, served };`,
  );
  const bridgeRatio = roundTrip.bridge / roundTrip.bare;
  const readRatio = read.viaRead / read.viaScheme;
  console.log(`trivial command: bridge ${roundTrip.bridge.toFixed(3)} ms, bare echo ${roundTrip.bare.toFixed(3)} ms`);
  console.log(`  bridge / echo = ${bridgeRatio.toFixed(2)} (target <= 1.50) ${bridgeRatio <= 1.5 ? "ok" : "MISSED"}`);
  console.log(
    `10 MB read: readFile ${read.viaRead.toFixed(1)} ms, asset scheme ${read.viaScheme.toFixed(1)} ms (fs|read_file as Base64 in JSON: ${read.viaJson.toFixed(1)} ms)`,
  );
  console.log(`  readFile / scheme = ${readRatio.toFixed(2)} (target <= 1.50) ${readRatio <= 1.5 ? "ok" : "MISSED"}`);
  if (read.size !== read.served || read.streamed !== read.served)
    console.log(`  sizes differ: ${read.size}, ${read.streamed} vs ${read.served}`);
} finally {
  await app.stop();
}
