import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, executable, findWindows, waitFor, windowInfo } from "./lib/app.mjs";

const run = promisify(execFile);
const QUICK_TITLE = "Quillet — быстрая запись";
const SHORTCUT = "ctrl+shift+space";
export const xprobe = path.join(path.dirname(executable), "quillet_xprobe");

// `App.ready` can answer for the about:blank document a web view starts with.
const loaded = (app, window) =>
  waitFor(() => app.eval(window, "return location.protocol === 'app:' && document.readyState === 'complete'"), {
    what: `${window} page loaded`,
  });
const key = (...keys) => run("xdotool", ["key", "--clearmodifiers", ...keys]);
const quickShown = () => findWindows(QUICK_TITLE).length === 1;
const inboxPath = (app) => path.join(app.home, "Documents", "Quillet", "Входящие.md");
// Longer than the quick window's focus-loss delay: a hide still pending would have happened.
const SETTLE_MS = 500;

describe("the quick-entry shortcut", () => {
  let app;
  before(async () => {
    app = new App();
    await Promise.all([app.ready("main"), app.ready("quick")]);
    await Promise.all([loaded(app, "main"), loaded(app, "quick")]);
    // The notes window shows the Inbox before anything is typed into it.
    await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
  });
  after(async () => app?.stop());

  test("shows the centred quick window; 2*21 shows 42; Enter appends to the Inbox, hides, and the open editor shows it", async () => {
    await key(SHORTCUT);
    await waitFor(quickShown, { what: "quick window shown" });
    const [id] = findWindows(QUICK_TITLE);
    const box = windowInfo(id);
    const screen = execFileSync("xdpyinfo", { encoding: "utf8" })
      .match(/dimensions:\s+(\d+)x(\d+)/)
      .slice(1)
      .map(Number);
    assert.ok(Math.abs(box.x + box.width / 2 - screen[0] / 2) <= 2, `centred across: ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.y + box.height / 2 - screen[1] / 2) <= 2, `centred down: ${JSON.stringify(box)}`);
    await waitFor(
      () => app.eval("quick", "return document.activeElement?.className === 'quick-input' && document.hasFocus()"),
      {
        what: "input focused",
      },
    );

    await run("xdotool", ["type", "--delay", "20", "2*21"]);
    await waitFor(() => app.eval("quick", "return document.querySelector('.quick-result')?.textContent === '42'"), {
      what: "the value 42",
    });
    await key("Return");
    await waitFor(() => !quickShown(), { what: "quick window hidden" });
    assert.match(readFileSync(inboxPath(app), "utf8"), /(^|\n)2\*21$/);
    await waitFor(
      () => app.eval("main", "return document.querySelector('.cm-content')?.textContent.includes('2*21')"),
      {
        what: "the line in the open editor",
      },
    );
    assert.equal(await app.eval("quick", "return document.querySelector('.quick-input').value"), "");
  });

  test("pressed again while the window is open, the shortcut hides it for good; once more shows it", async () => {
    await key(SHORTCUT);
    await waitFor(quickShown, { what: "quick window shown" });
    await waitFor(() => app.eval("quick", "return document.hasFocus()"), { what: "quick window focused" });
    await key(SHORTCUT);
    await waitFor(() => !quickShown(), { what: "quick window hidden" });
    await sleep(SETTLE_MS);
    assert.equal(quickShown(), false, "stays hidden");
    await key(SHORTCUT);
    await waitFor(quickShown, { what: "quick window shown again" });
    await sleep(SETTLE_MS);
    assert.equal(quickShown(), true, "stays shown: the grab's focus loss did not close it");
    // Hidden by Escape, the window's focus loss schedules a hide; the shortcut right after
    // must still leave the window open.
    await key("Escape");
    await key(SHORTCUT);
    await waitFor(quickShown, { what: "quick window shown after Escape" });
    await sleep(SETTLE_MS);
    assert.equal(quickShown(), true, "stays shown after Escape and the shortcut");
    await key("Escape");
    await waitFor(() => !quickShown(), { what: "hidden by Escape" });
  });

  test("with a Russian first layout a letter shortcut is its physical key: Control+Alt+KeyQ answers to й", async () => {
    await run("setxkbmap", ["-layout", "ru,us"]);
    try {
      const answer = await app.eval(
        "main",
        'return await window.__QUILLET__.invoke("set_quick_shortcut", { accelerator: "Control+Alt+KeyQ" });',
      );
      assert.equal(answer, null);
      await key("ctrl+alt+Cyrillic_shorti");
      await waitFor(quickShown, { what: "quick window shown by the physical Q key" });
      await key("Escape");
      await waitFor(() => !quickShown(), { what: "hidden by Escape" });
    } finally {
      await run("setxkbmap", ["-layout", "us"]);
    }
  });
});

describe("another program holding the shortcut", () => {
  let holder;
  let app;
  before(async () => {
    holder = spawn(xprobe, ["grab", SHORTCUT], { stdio: ["pipe", "pipe", "inherit"] });
    let said = "";
    holder.stdout.on("data", (d) => (said += d));
    await waitFor(() => said.includes("grabbed"), { what: "the other program's grab" });
    app = new App();
  });
  after(async () => {
    await app?.stop();
    holder?.stdin.end();
  });

  test("start-up says so on standard error and the app runs; the default stays a no-op, another key works", async () => {
    await app.ready("main");
    await loaded(app, "main");
    await waitFor(() => app.stderr.includes("quick-entry hotkey unavailable: "), { what: "the stderr line" });
    assert.match(
      app.stderr,
      /quick-entry hotkey unavailable: Control\+Shift\+Space is already taken by another program\n/,
    );
    const set = (accelerator) =>
      app.eval(
        "main",
        `try { return await window.__QUILLET__.invoke("set_quick_shortcut", { accelerator: ${JSON.stringify(accelerator)} }); }
         catch (e) { return { error: typeof e === "string" ? e : String(e) }; }`,
      );
    assert.equal(await set("CommandOrControl+Shift+Space"), null);
    assert.deepEqual(await set("Control+"), { error: 'invalid accelerator "Control+": no key' });
    assert.equal(await set("Control+Alt+KeyQ"), null);
    await key("ctrl+alt+q");
    await waitFor(quickShown, { what: "quick window shown by the new shortcut" });
  });
});

// The tests run with compositing off (homeEnv); users' pages composite, and the quick window's
// page once crashed on its first use only then.
test("with composited pages, as users run them, quick entry's first use appends and its page keeps running", async () => {
  const app = new App(undefined, { env: { WEBKIT_DISABLE_COMPOSITING_MODE: null } });
  try {
    await app.ready("main");
    await loaded(app, "main");
    await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
    await key(SHORTCUT);
    await waitFor(quickShown, { what: "quick window shown" });
    await waitFor(() => app.eval("quick", "return document.activeElement?.className === 'quick-input'"), {
      what: "input focused",
    });
    await run("xdotool", ["type", "--delay", "20", "3*21"]);
    await key("Return");
    await waitFor(() => !quickShown(), { what: "quick window hidden" });
    assert.match(readFileSync(inboxPath(app), "utf8"), /(^|\n)3\*21$/);
    await sleep(SETTLE_MS);
    assert.doesNotMatch(app.stderr, /window stopped \(/);
  } finally {
    await app.stop();
  }
});
