// Shared pieces of the benchmarks that run the native app beside a bare WebKitGTK window: a private
// X server, the bare window built from bare_window.c, fresh homes and the memory of process trees.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { makeHome, homeEnv } from "../../tests/e2e/lib/app.mjs";

export const root = path.resolve(import.meta.dirname, "../..");
export const releaseExecutable = path.join(root, "build/quillet");

/** The release build of the app, configured and brought up to date as `make build` does. */
export function releaseBuild() {
  if (!existsSync(path.join(root, "build/CMakeCache.txt"))) {
    execFileSync(
      "cmake",
      ["-S", root, "-B", path.join(root, "build"), "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=OFF"],
      {
        stdio: ["ignore", "ignore", "inherit"],
      },
    );
  }
  execFileSync("cmake", ["--build", path.join(root, "build"), "--target", "quillet", "-j", process.env.JOBS ?? "3"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  return releaseExecutable;
}

/** Re-runs the calling module inside a private X server and session bus; returns only inside it. */
export function insideX(module, { windowManager = false } = {}) {
  if (process.env.QUILLET_BENCH_X) return;
  const script = windowManager
    ? `openbox >/dev/null 2>&1 &
       for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
       QUILLET_BENCH_X=1 "$0" "$1"; s=$?; kill %1; exit $s`
    : `QUILLET_BENCH_X=1 "$0" "$1"`;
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
      script,
      process.execPath,
      module,
    ],
    { stdio: "inherit" },
  );
  process.exit(inner.status ?? 1);
}

/** Builds the bare window (a few lines of C against WebKitGTK 4.1) when its source is newer. */
export function bareWindowExecutable() {
  const source = path.join(root, "bench/native/bare_window.c");
  const out = path.join(root, "build/bench/bare_window");
  if (!existsSync(out) || statSync(out).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(path.dirname(out), { recursive: true });
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"], {
      encoding: "utf8",
    })
      .trim()
      .split(/\s+/);
    execFileSync("cc", ["-O2", "-o", out, source, ...flags], { stdio: "inherit" });
  }
  return out;
}

/** The environment of a first start: a fresh home and nothing that makes WebKit faster than a user has it. */
export function freshEnv(home, extra = {}) {
  const env = { ...homeEnv(home), ...extra };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  return env;
}

export function freshHome() {
  return makeHome();
}

export function removeHome(home) {
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

/** Wall-clock milliseconds with sub-millisecond resolution, on the clock the app's trace uses. */
export const wallMs = () => performance.timeOrigin + performance.now();

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/**
 * Starts a program and collects "<step> <ms>" lines from the stream it prints them on, with a
 * prefix to pick them out. `until(step)` resolves with the step's time.
 */
export function startTraced(executable, args, env, { stream = "stdout", prefix = "" } = {}) {
  const started = wallMs();
  const proc = spawn(executable, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const steps = new Map();
  const waiting = [];
  let text = "";
  let log = "";
  proc[stream].on("data", (d) => {
    text += d;
    let nl;
    while ((nl = text.indexOf("\n")) >= 0) {
      const line = text.slice(0, nl);
      text = text.slice(nl + 1);
      const m = line.match(/^(\S+) (\S+) ([\d.]+)$/);
      if (prefix && m && m[1] === prefix) steps.set(m[2], Number(m[3]));
      else if (!prefix && /^(\S+) ([\d.]+)$/.test(line)) {
        const [step, at] = line.split(" ");
        steps.set(step, Number(at));
      } else log += line + "\n";
      for (const w of [...waiting]) if (steps.has(w.step)) w.resolve(steps.get(w.step));
    }
  });
  const other = stream === "stdout" ? "stderr" : "stdout";
  proc[other].on("data", (d) => (log += d));
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const until = (step, timeoutMs = 30000) =>
    steps.has(step)
      ? Promise.resolve(steps.get(step))
      : new Promise((resolve, reject) => {
          const timer = setTimeout(
            () => reject(new Error(`${path.basename(executable)}: no "${step}" in ${timeoutMs} ms\n${log}`)),
            timeoutMs,
          );
          waiting.push({
            step,
            resolve: (v) => {
              clearTimeout(timer);
              resolve(v);
            },
          });
        });
  const stop = async () => {
    const tree = processTree(proc.pid);
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill("SIGTERM");
      const timer = setTimeout(() => proc.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
    }
    // The web and network processes end a moment after the app; their home must stay until then.
    for (let i = 0; i < 100 && tree.some((p) => existsSync(`/proc/${p}`)); i++) await sleep(50);
  };
  return { proc, started, steps, until, stop, log: () => log };
}

/** The process and all its descendants, by pid. */
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const visit = (p) => {
    out.push(p);
    for (const c of children.get(p) ?? []) visit(c);
  };
  visit(pid);
  return out;
}

/**
 * Proportional set size of each process of the tree, in MB, and their sum; `anonMb` is the part
 * in anonymous memory. The rest is mostly shared libraries, whose share falls as other programs
 * on the machine map the same files, so it varies from run to run on a busy machine.
 */
export function treePss(pid) {
  const parts = [];
  for (const p of processTree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const kb = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
      const name = readFileSync(`/proc/${p}/comm`, "utf8").trim();
      parts.push({ pid: p, name, mb: kb("Pss") / 1024, anonMb: kb("Pss_Anon") / 1024 });
    } catch {
      // gone meanwhile, or a process we may not read
    }
  }
  return { total: parts.reduce((s, p) => s + p.mb, 0), parts };
}

export const fmt = (ms) => `${ms.toFixed(0)} ms`;

/** Pings the host's main loop through the test socket every `ms`; `stop` gives the longest answer. */
export async function pingEvery(socket, ms) {
  const conn = net.createConnection(socket);
  await new Promise((resolve, reject) => conn.once("connect", resolve).once("error", reject));
  let longest = 0;
  let sent = 0;
  let running = true;
  let buffer = "";
  const next = () => {
    if (!running) return;
    sent = performance.now();
    conn.write('{"ping":true}\n');
  };
  conn.on("data", (d) => {
    buffer += d;
    while (buffer.includes("\n")) {
      buffer = buffer.slice(buffer.indexOf("\n") + 1);
      longest = Math.max(longest, performance.now() - sent);
      setTimeout(next, ms);
    }
  });
  next();
  return {
    stop: async () => {
      running = false;
      conn.end();
      return longest;
    },
  };
}
