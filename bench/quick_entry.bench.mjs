// Quick entry in the test build of the app (build-e2e) under a private X server with a window
// manager: (1) from the shortcut's key press to the quick window mapped and focused, by the X
// server's own clock (the press's time to the window manager's change of the active window);
// (2) from Enter to the line in the Inbox file on disk. Prints both medians; target under
// 100 ms each.
import { execFile, execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync, watch } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

const SAMPLES = 20;
const TARGET_MS = 100;

if (!process.env.QUILLET_BENCH_X) {
  // Re-run inside a private X server and session bus, with openbox to focus windows.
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
const { App, executable, findWindows, waitFor } = await import("../tests/e2e/lib/app.mjs");
const xprobe = path.join(path.dirname(executable), "quillet_xprobe");
const QUICK_TITLE = "Quillet — быстрая запись";
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const shown = () => findWindows(QUICK_TITLE).length === 1;

const app = new App();
const inbox = path.join(app.home, "Documents", "Quillet", "Входящие.md");
const toShow = [];
const toDisk = [];
try {
  await Promise.all([app.ready("main"), app.ready("quick")]);
  for (let i = 0; i < SAMPLES; i++) {
    const { stdout } = await run(xprobe, ["active-after", "ctrl+shift+space", QUICK_TITLE]).catch((e) => {
      throw new Error(
        `sample ${i}: shown ${shown()} active ${execFileSync("xprop", ["-root", "_NET_ACTIVE_WINDOW"], { encoding: "utf8" })} ${e.stderr}`,
      );
    });
    toShow.push(Number(stdout.trim()));
    await waitFor(() => app.eval("quick", "return document.activeElement?.className === 'quick-input'"));
    const line = `${i}*2`;
    await run("xdotool", ["type", line]);
    await waitFor(() =>
      app.eval("quick", `return document.querySelector('.quick-input').value === ${JSON.stringify(line)}`),
    );
    const before = existsSync(inbox) ? readFileSync(inbox, "utf8") : "";
    const written = new Promise((resolve) => {
      const dir = path.dirname(inbox);
      const watcher = watch(existsSync(dir) ? dir : path.join(app.home, "Documents"), { recursive: true }, () => {
        const now = existsSync(inbox) ? readFileSync(inbox, "utf8") : "";
        if (now !== before && now.endsWith(line)) {
          watcher.close();
          resolve(performance.now());
        }
      });
    });
    const pressed = performance.now();
    await run("xdotool", ["key", "Return"]);
    toDisk.push((await written) - pressed);
    await waitFor(() => !shown(), { what: "quick window hidden" });
  }
} finally {
  await app.stop();
}
const show = median(toShow);
const disk = median(toDisk);
console.log(`quick entry: key press to window mapped and focused, median ${show} ms (target < ${TARGET_MS} ms)`);
console.log(
  `quick entry: Enter to line on disk, median ${disk.toFixed(1)} ms (target < ${TARGET_MS} ms; includes starting xdotool)`,
);
process.exit(show < TARGET_MS && disk < TARGET_MS ? 0 : 1);
