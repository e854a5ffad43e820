// Saving the shown note when its folder changes under the app: the notes folder removed and a
// file attached through the toolbar's chooser, and a folder that cannot be written for a while.
// Keys and clicks are real (xdotool).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { App, findWindows, makeHome, waitFor, windowInfo } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";
const VIEW = "document.querySelector('.note-editor .cm-content').cmTile.root.view";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" });
const visibleWindows = () => xdotool("search", "--onlyvisible", "--name", ".").trim().split("\n").filter(Boolean);

/** The page setup of a fresh home with the interface in `language`. */
const pageSetup = (language) => `try {
  if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs")) {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: ${JSON.stringify(language)}, errorReportsAsked: true }));
  }
} catch {}`;

async function start(home, language = "en") {
  const app = new App(home, { env: { QUILLET_TEST_PAGE_SETUP: pageSetup(language) } });
  await app.ready("main");
  const [win] = await waitFor(() => findWindows("Quillet").length && findWindows("Quillet"), {
    what: "the notes window",
  });
  await waitFor(() => app.eval("main", "return !!document.querySelector('.note-editor .cm-content')"), {
    what: "the note editor",
  });
  return { app, win };
}

const editorText = (app) => app.eval("main", `return ${VIEW}.state.doc.toString();`);
const errorBar = (app) => app.eval("main", "return document.querySelector('.error-bar[role=alert]')?.textContent ?? null;");

/** Focuses the editor with the cursor at the end of the note. */
async function cursorAtEnd(app, win) {
  xdotool("windowactivate", "--sync", win);
  await app.eval(
    "main",
    `const view = ${VIEW};
     view.focus();
     view.dispatch({ selection: { anchor: view.state.doc.length } });
     return true;`,
  );
}

const typeKeys = (text) => xdotool("type", "--delay", "40", text);

test("what is typed after the notes folder was removed and a file attached is saved and there after a restart", async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), "first");
  const picked = path.join(home, "picked.png");
  writeFileSync(picked, "not really a picture");
  let { app, win } = await start(home);
  try {
    const idsFile = path.join(notes, ".quillet", "ids.json");
    const inboxId = await waitFor(() => existsSync(idsFile) && JSON.parse(readFileSync(idsFile, "utf8")).ids["Входящие"], {
      what: "the Inbox's document id",
    });
    await cursorAtEnd(app, win);
    rmSync(notes, { recursive: true, force: true });

    // The toolbar's paperclip, then the chooser's location typed in.
    const clip = await app.eval(
      "main",
      `const b = document.querySelector('.format-toolbar button[title="Attach a file or a picture"]') ??
         [...document.querySelectorAll('button')].find((x) => x.title === "Attach a file or a picture");
       const r = b.getBoundingClientRect();
       return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), page: innerHeight };`,
    );
    // The page sits below the window's menu bar, if it has one.
    const top = windowInfo(win).height - clip.page;
    const before = new Set(visibleWindows());
    xdotool("mousemove", "--window", win, String(clip.x), String(clip.y + top), "click", "1");
    const [chooser] = await waitFor(
      () => {
        const fresh = visibleWindows().filter((id) => !before.has(id));
        return fresh.length > 0 && fresh;
      },
      { what: "the file chooser" },
    );
    xdotool("windowactivate", "--sync", chooser);
    await waitFor(() => xdotool("getactivewindow").trim() === chooser, { what: "the chooser focused" });
    xdotool("key", "ctrl+l");
    typeKeys(picked);
    // The location's completion may take the first Return; the chooser closes on the one that opens.
    await waitFor(
      () => {
        if (!visibleWindows().includes(chooser)) return true;
        xdotool("key", "Return");
        return false;
      },
      { what: "the chooser closed", interval: 1000 },
    );
    const attached = await waitFor(
      async () => {
        const text = await editorText(app);
        return text.includes(".files/") && text;
      },
      { what: "the attachment's line in the note" },
    );
    assert.equal(readdirSync(path.join(notes, ".files")).length, 1);

    await cursorAtEnd(app, win);
    typeKeys(" step4");
    const shown = await waitFor(
      async () => {
        const text = await editorText(app);
        return text.endsWith(" step4") && text;
      },
      { what: "the typing in the editor" },
    );
    assert.ok(shown.startsWith(attached));
    await waitFor(() => existsSync(path.join(notes, INBOX_FILE)) && readFileSync(path.join(notes, INBOX_FILE), "utf8") === shown, {
      what: "the typing in the file",
    });
    assert.equal(await errorBar(app), null);
    // The Inbox keeps its document: the ids file made again names the same one.
    await waitFor(() => existsSync(idsFile) && JSON.parse(readFileSync(idsFile, "utf8")).ids["Входящие"] === inboxId, {
      what: "the Inbox's id kept",
    });

    await app.stop({ keepHome: true });
    ({ app, win } = await start(home));
    assert.equal(readFileSync(path.join(notes, INBOX_FILE), "utf8"), shown);
    await waitFor(async () => (await editorText(app)) === shown, { what: "the saved text after the restart" });
  } finally {
    await app.stop();
  }
});

// The folder is made unwritable with the immutable flag, which only root may set.
const asRoot = { skip: process.getuid?.() !== 0 && "chattr +i needs root" };

test("a note folder that cannot be written shows why in Russian, and the text is saved by itself once it can", asRoot, async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), "начало");
  const { app, win } = await start(home, "ru");
  let locked = false;
  const lock = (on) => {
    execFileSync("chattr", [on ? "+i" : "-i", notes]);
    locked = on;
  };
  try {
    await waitFor(async () => (await editorText(app)) === "начало", { what: "the Inbox" });
    await cursorAtEnd(app, win);
    lock(true);
    typeKeys(" x");
    const bar = await waitFor(() => errorBar(app), { what: "the error bar" });
    assert.match(bar, /^Не удалось сохранить «Входящие»: нет прав на запись/);
    assert.doesNotMatch(bar, /os error|Operation not permitted/);
    assert.equal(readFileSync(path.join(notes, INBOX_FILE), "utf8"), "начало");

    // No key is pressed from here on.
    lock(false);
    await waitFor(() => readFileSync(path.join(notes, INBOX_FILE), "utf8") === "начало x", {
      what: "the held text saved",
      timeout: 40000,
    });
    await waitFor(async () => (await errorBar(app)) === null, { what: "the bar gone" });
  } finally {
    if (locked) lock(false);
    await app.stop();
  }
});
