import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, findWindows, makeHome, waitFor } from "./lib/app.mjs";

const run = promisify(execFile);
const QUICK_TITLE = "Quillet — быстрая запись";
const key = (...keys) => run("xdotool", ["key", "--clearmodifiers", ...keys]);

/** The web processes the app started: descendants of its process named WebKitWebProcess. */
function webProcesses(rootPid) {
  const parents = new Map();
  const names = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      names.set(Number(entry), stat.slice(stat.indexOf("(") + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 20; p = parents.get(p) ?? 0, hops++) if (p === rootPid) return true;
    return false;
  };
  return [...names].filter(([pid, name]) => name.startsWith("WebKitWebProces") && descends(pid)).map(([pid]) => pid);
}

const editorText = (app) =>
  app.eval("main", "return [...document.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n')");
const tabs = (app) =>
  app.eval("main", "return [...document.querySelectorAll('.tabs [role=tab]')].map((t) => t.textContent)");
/** Opens a note through the go-to-note dialog (Ctrl+P), as a user would. */
const open = (app, name) =>
  app.eval(
    "main",
    `window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyP", ctrlKey: true }));
     await new Promise((r) => requestAnimationFrame(r));
     const item = [...document.querySelectorAll(".quick-open .note-item")].find(
       (n) => n.querySelector(".note-name")?.textContent === ${JSON.stringify(name)},
     );
     item.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
     return true;`,
  );
/** Marks the pages now loaded: a page loaded again has lost the mark. */
const mark = (app, window) => app.eval(window, "window.__beforeCrash = true; return true;");
const isFresh = async (app, window) => {
  try {
    return await app.eval(
      window,
      "return location.protocol === 'app:' && document.readyState === 'complete' && !window.__beforeCrash",
    );
  } catch {
    return false;
  }
};

let app;
before(async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, "Входящие.md"), "hello inbox\n");
  writeFileSync(path.join(notes, "Plan.md"), "rent = 500\n");
  writeFileSync(path.join(notes, "Ideas.md"), "x = 2\n");
  app = new App(home);
  await Promise.all([app.ready("main"), app.ready("quick"), app.ready("preview")]);
  await waitFor(async () => (await editorText(app)).includes("hello inbox"), { what: "the Inbox in the editor" });
});
after(async () => app?.stop());

test("every window has a web process of its own: one crash does not take the other windows down", async () => {
  const pids = await waitFor(() => (webProcesses(app.proc.pid).length === 3 ? webProcesses(app.proc.pid) : null), {
    what: "three web processes",
  });
  // Apart, the windows still share one storage, storage events included.
  await app.eval(
    "quick",
    "window.__storageEvents = []; addEventListener('storage', (e) => window.__storageEvents.push(e.key)); return true;",
  );
  await app.eval("main", "localStorage.setItem('quillet-crash-probe', 'shared'); return true;");
  await waitFor(() => app.eval("quick", "return window.__storageEvents.includes('quillet-crash-probe')"), {
    what: "the storage event in the quick window",
  });
  assert.equal(await app.eval("quick", "return localStorage.getItem('quillet-crash-probe')"), "shared");

  const windows = ["main", "quick", "preview"];
  for (const window of windows) await mark(app, window);
  process.kill(pids[0], "SIGKILL");
  // Whichever window's process that was, that window comes back and the others were never touched.
  const isAnyFresh = async () => (await Promise.all(windows.map((w) => isFresh(app, w)))).some(Boolean);
  await waitFor(isAnyFresh, { what: "the window of the killed process to load again" });
  await sleep(1000);
  const fresh = await Promise.all(windows.map((w) => isFresh(app, w)));
  assert.equal(fresh.filter(Boolean).length, 1, JSON.stringify(fresh));
  assert.match(app.stderr, /the page of the (main|quick|preview) window stopped \(crashed\); reloading it in 0s/);
});

test("after every web process is killed, the windows come back with the open note and tabs, the notice shows once and the quick shortcut works", async () => {
  await waitFor(async () => (await editorText(app)).length > 0, { what: "an editor" });
  await open(app, "Plan");
  await waitFor(async () => (await editorText(app)).includes("rent = 500"), { what: "Plan open" });
  await open(app, "Ideas");
  await waitFor(async () => (await editorText(app)).includes("x = 2"), { what: "Ideas open" });
  await open(app, "Plan");
  await waitFor(async () => (await editorText(app)).includes("rent = 500"), { what: "Plan open again" });
  const tabsBefore = await tabs(app);
  assert.equal(tabsBefore.length, 3, JSON.stringify(tabsBefore));
  // The tabs are kept in the page's storage, which a moment later lives in another process.
  await sleep(1000);

  for (const window of ["main", "quick", "preview"]) await mark(app, window);
  const pids = webProcesses(app.proc.pid);
  assert.ok(pids.length >= 1);
  for (const pid of pids) process.kill(pid, "SIGKILL");

  for (const window of ["main", "quick", "preview"]) {
    await waitFor(() => isFresh(app, window), { what: `${window} loaded again` });
  }
  await waitFor(async () => (await editorText(app)).includes("rent = 500"), { what: "the open note shown again" });
  assert.deepEqual(await tabs(app), tabsBefore);
  const notices = await app.eval(
    "main",
    "return [...document.querySelectorAll('[role=status]')].map((n) => n.textContent)",
  );
  assert.equal(notices.length, 1, JSON.stringify(notices));
  assert.match(notices[0], /перезагружено|reloaded/);
  assert.equal(await app.eval("quick", "return document.querySelectorAll('[role=status]').length"), 0);

  await key("ctrl+shift+space");
  await waitFor(() => findWindows(QUICK_TITLE).length === 1, { what: "quick window shown" });
  await waitFor(
    () => app.eval("quick", "return document.activeElement?.className === 'quick-input' && document.hasFocus()"),
    { what: "quick input focused" },
  );
  await run("xdotool", ["type", "--delay", "20", "2*21"]);
  await waitFor(() => app.eval("quick", "return document.querySelector('.quick-result')?.textContent === '42'"), {
    what: "the value 42 in the reloaded quick window",
  });
  await key("Escape");
  await waitFor(() => findWindows(QUICK_TITLE).length === 0, { what: "quick window hidden" });
});
