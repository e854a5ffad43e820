// Large writes through the bridge in the test build of the app (build-e2e): a 100 MB
// "fs|write_text_file" and a 50 MB note through "notes|write". The host parses and writes them on
// its file thread; its main loop (pinged through the test socket every 5 ms) should keep
// answering meanwhile, so no window freezes. Prints the figures with their targets.
import { spawnSync } from "node:child_process";
import { statSync } from "node:fs";
import path from "node:path";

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
const { pingEvery } = await import("./native/harness.mjs");
// The longest a window may stay blocked while a huge note is saved. What remains on the main
// loop is WebKit handing the message's text over (about 8 ms per MB here), not the host's work.
const MAIN_LOOP_TARGET_MS = 1000;

const home = makeHome();
const notes = path.join(home, "Documents", "Quillet");
const app = new App(home);
let missed = false;
try {
  await app.ready("main");
  const cases = [
    {
      what: "100 MB fs|write_text_file",
      file: path.join(notes, "big.txt"),
      bytes: 100 * 1024 * 1024,
      call: `window.__QUILLET__.invoke("fs|write_text_file", { path: ${JSON.stringify(path.join(notes, "big.txt"))}, contents: text })`,
    },
    {
      what: "50 MB note through notes|write",
      file: path.join(notes, "Huge.md"),
      bytes: 50 * 1024 * 1024,
      call: `window.__QUILLET__.invoke("notes|write", { id: "Huge", text })`,
    },
  ];
  await app.eval(
    "main",
    `await window.__QUILLET__.invoke("fs|mkdir", { path: ${JSON.stringify(notes)}, recursive: true });`,
  );
  for (const c of cases) {
    await app.eval("main", `window.__text = "12+30 = x\\n".repeat(${c.bytes / 10}); return true;`);
    const pinger = await pingEvery(app.socket, 5);
    const ms = await app.eval(
      "main",
      `const text = window.__text; const t = performance.now(); await ${c.call}; return performance.now() - t;`,
    );
    const longest = await pinger.stop();
    const whole = statSync(c.file).size === c.bytes;
    const ok = longest < MAIN_LOOP_TARGET_MS && whole;
    missed ||= !ok;
    console.log(
      `${c.what}: ${ms.toFixed(0)} ms, ${whole ? "whole file on disk" : "FILE INCOMPLETE"}; longest main-loop answer meanwhile ${longest.toFixed(1)} ms (target < ${MAIN_LOOP_TARGET_MS}) ${ok ? "ok" : "MISSED"}`,
    );
  }
} finally {
  await app.stop();
}
if (missed) console.log("bridge_write: a target was missed");
