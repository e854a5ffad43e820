// Changing the quick-entry shortcut in the settings panel of the real app: the recorder takes
// real key presses, the host registers the new keys before they are stored, and a combination
// another X client holds is refused with the panel's text while the old keys keep working.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, executable, findWindows, waitFor } from "./lib/app.mjs";

const run = promisify(execFile);
const xprobe = path.join(path.dirname(executable), "quillet_xprobe");
const QUICK_TITLE = "Quillet — быстрая запись";
const key = (...keys) => run("xdotool", ["key", "--clearmodifiers", ...keys]);
const quickShown = () => findWindows(QUICK_TITLE).length === 1;
// Longer than the quick window needs to show after a press: a press that did nothing.
const SETTLE_MS = 800;
const ROW = ".shortcut-row[data-action=quickEntry]";

async function started() {
  const app = new App();
  await Promise.all([app.ready("main"), app.ready("quick")]);
  await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
  return app;
}

/** Opens the panel at its shortcuts and starts recording the quick-entry keys. */
async function recordQuickEntry(app) {
  await app.eval(
    "main",
    `document.querySelector("button[aria-label=Settings]")?.click();
     await new Promise((r) => setTimeout(r, 50));
     [...document.querySelectorAll(".settings-nav button")].at(3).click();
     await new Promise((r) => setTimeout(r, 50));
     document.querySelector("${ROW} .shortcut-key").click();
     return true;`,
  );
  await waitFor(() => app.eval("main", `return !!document.querySelector("${ROW} .shortcut-key.is-recording")`), {
    what: "recording",
  });
}

const storedShortcuts = (app) =>
  app.eval("main", `return JSON.parse(localStorage.getItem("quillet:prefs") ?? "{}").shortcuts ?? {}`);

async function quickOpensWith(keys) {
  await key(keys);
  await waitFor(quickShown, { what: `quick window shown by ${keys}` });
  await key("Escape");
  await waitFor(() => !quickShown(), { what: "quick window hidden" });
}

async function quickStaysHiddenWith(keys) {
  await key(keys);
  await sleep(SETTLE_MS);
  assert.equal(quickShown(), false, `${keys} shows nothing`);
}

describe("the quick-entry shortcut in the settings panel", () => {
  let app;
  before(async () => {
    app = await started();
  });
  after(async () => app?.stop());

  test("a new combination recorded with real keys opens the quick window; the old one no longer does", async () => {
    const [main] = findWindows("Quillet");
    await run("xdotool", ["windowactivate", "--sync", main]);
    await waitFor(() => app.eval("main", "return document.hasFocus()"), { what: "the notes window focused" });
    await recordQuickEntry(app);
    await key("ctrl+alt+k");
    await waitFor(async () => (await storedShortcuts(app)).quickEntry === "Mod+Alt+KeyK", { what: "stored" });
    assert.equal(
      await app.eval("main", `return document.querySelector("${ROW} .shortcut-key").textContent`),
      "Ctrl+Alt+K",
    );
    await quickOpensWith("ctrl+alt+k");
    await quickStaysHiddenWith("ctrl+shift+space");
  });
});

describe("a combination another program holds", () => {
  let app;
  let holder;
  before(async () => {
    holder = spawn(xprobe, ["grab", "ctrl+alt+j"], { stdio: ["pipe", "pipe", "inherit"] });
    let said = "";
    holder.stdout.on("data", (d) => (said += d));
    await waitFor(() => said.includes("grabbed"), { what: "the other program's grab" });
    app = await started();
  });
  after(async () => {
    await app?.stop();
    holder?.stdin.end();
  });

  test("pressed while recording is refused with the panel's text, nothing is stored and the old shortcut still works", async () => {
    const [main] = findWindows("Quillet");
    await run("xdotool", ["windowactivate", "--sync", main]);
    await waitFor(() => app.eval("main", "return document.hasFocus()"), { what: "the notes window focused" });
    await recordQuickEntry(app);
    // A real press: the window holds the keyboard while it records, so the press reaches the
    // panel and not the program that grabbed the keys.
    await key("ctrl+alt+j");
    const problem = await waitFor(
      () => app.eval("main", `return document.querySelector("${ROW} .shortcut-problem")?.textContent ?? null`),
      { what: "the refusal" },
    );
    assert.match(problem, /^Ctrl\+Alt\+J (is used by another app|занято другой программой)$/);
    assert.deepEqual(await storedShortcuts(app), {});
    // The recording is over and the keyboard is let go: the other program's keys are its own again.
    await waitFor(() => app.eval("main", `return !document.querySelector("${ROW} .shortcut-key.is-recording")`), {
      what: "recording ended",
    });
    await quickOpensWith("ctrl+shift+space");
  });
});
