// Starts the real executable for end-to-end tests, in a throwaway home, and talks to it
// through the test-build socket (see src/shell/test_hooks.h).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const root = path.resolve(import.meta.dirname, "../../..");
export const executable = process.env.QUILLET_EXE ?? path.join(root, "build-e2e/quillet");

/** A fresh home with its own XDG folders, so a run never touches the real user's files. */
export function makeHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), "quillet-e2e-"));
  for (const dir of [".config", ".local/share", ".cache", "Documents", "runtime"]) {
    mkdirSync(path.join(home, dir), { recursive: true, mode: 0o700 });
  }
  return home;
}

/**
 * Runs before each page's own script (test builds only): in a fresh home the error-report
 * question counts as answered, so its dialog does not stand in front of the window under test.
 * Pass `env: { QUILLET_TEST_PAGE_SETUP: null }` to meet the question.
 */
export const REPORTS_ANSWERED = `try {
  if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs")) {
    const language = navigator.language.toLowerCase().startsWith("ru") ? "ru" : "en";
    localStorage.setItem("quillet:prefs", JSON.stringify({ language, errorReportsAsked: true }));
  }
} catch {}`;

export function homeEnv(home) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    XDG_DOCUMENTS_DIR: path.join(home, "Documents"),
    QUILLET_TEST_PAGE_SETUP: REPORTS_ANSWERED,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
  };
}

export async function waitFor(check, { timeout = 20000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}

/** X window ids whose title is exactly `title` (visible ones only unless `all`). */
export function findWindows(title, { all = false } = {}) {
  try {
    const args = ["search", ...(all ? [] : ["--onlyvisible"]), "--name", `^${title}$`];
    return execFileSync("xdotool", args, { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

/** Geometry of a window from xwininfo: {x, y, width, height, mapped}. */
export function windowInfo(id) {
  const out = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
  return {
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    width: num("Width"),
    height: num("Height"),
    mapped: /Map State: IsViewable/.test(out),
  };
}

export class App {
  /** `exe` runs another copy of the test build, such as one installed into the home. */
  constructor(home, { args = [], env = {}, exe = executable } = {}) {
    this.home = home ?? makeHome();
    this.socket = path.join(this.home, "runtime", "test.sock");
    this.stderr = "";
    // A variable given as null is left out of the environment.
    const merged = { ...homeEnv(this.home), QUILLET_TEST_SOCKET: this.socket, ...env };
    for (const [name, value] of Object.entries(merged)) if (value === null) delete merged[name];
    this.proc = spawn(exe, args, {
      env: merged,
      stdio: ["ignore", "inherit", "pipe"],
      // Its own process group, so stopping it also ends the web and network processes it started,
      // which otherwise may still be writing into the home folder while it is removed.
      detached: true,
    });
    this.proc.stderr.on("data", (d) => {
      this.stderr += d;
      process.stderr.write(d);
    });
    this.exited = new Promise((resolve) => this.proc.on("exit", (code, signal) => resolve({ code, signal })));
  }

  /**
   * Runs `script` as the body of an async function in the window's page; resolves its JSON value.
   * The page hands the value back as JSON text, since a value crossing from the web process is
   * re-serialized on the way and loses its key order.
   */
  /**
   * Where the page's top-left corner is on the screen: the window's corner, moved down past what the
   * window shows above its page (the menu bar of the notes window).
   */
  async pageOrigin(id, window = "main") {
    const inner = await this.eval(window, "return innerHeight;");
    const win = windowInfo(id);
    return { x: win.x, y: win.y + win.height - inner };
  }

  async eval(window, script) {
    const wrapped = `const value = await (async () => {\n${script}\n})();
      return value === undefined ? "null" : JSON.stringify(value);`;
    const text = await new Promise((resolve, reject) => {
      const conn = net.createConnection(this.socket);
      let buf = "";
      conn.on("error", reject);
      // An app that ends while the script runs closes the connection with no answer.
      conn.on("close", () => reject(new Error(`${window}: the app closed the test connection without an answer`)));
      conn.on("data", (d) => {
        buf += d;
        const nl = buf.indexOf("\n");
        if (nl < 0) return;
        conn.end();
        const answer = JSON.parse(buf.slice(0, nl));
        answer.ok ? resolve(answer.value) : reject(new Error(answer.error));
      });
      conn.write(JSON.stringify({ window, script: wrapped }) + "\n");
    });
    return typeof text === "string" ? JSON.parse(text) : text;
  }

  /** Waits until the window shows the app's own page (not the blank page it starts with). */
  async ready(window = "main") {
    return waitFor(
      () => this.eval(window, "return location.protocol === 'app:' && document.readyState === 'complete'"),
      { what: `${window} page` },
    );
  }

  async stop({ keepHome = false } = {}) {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill("SIGTERM");
      const timer = setTimeout(() => this.proc.kill("SIGKILL"), 5000);
      await this.exited;
      clearTimeout(timer);
    }
    try {
      process.kill(-this.proc.pid, "SIGKILL");
    } catch {
      // The group is already gone.
    }
    if (!keepHome) rmSync(this.home, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
  }
}
