// Typing in the native app with real keys (xdotool): products, emphasis closed by its
// typed marker and an ended quote reach the note's file exactly as typed, and the signs
// between digits stay on screen.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { App, findWindows, makeHome, waitFor } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";
const VIEW = "document.querySelector('.note-editor .cm-content').cmTile.root.view";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" });

const pageSetup = `try {
  if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs")) {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true }));
  }
} catch {}`;

/** Each line typed key by key, with Return between the lines. */
const lines = [
  "2*3*4",
  "price = 10*2*3",
  "we have 2*3*4 apples",
  "a*b*c",
  "2**3",
  "*italic* text",
  "**bold** x",
  "x_1_2",
  "> quoted",
  "",
  "abc",
];

test("lines typed with real keys are saved exactly as typed", async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  const file = path.join(notes, INBOX_FILE);
  writeFileSync(file, "");
  const app = new App(home, { env: { QUILLET_TEST_PAGE_SETUP: pageSetup } });
  try {
    await app.ready("main");
    const [win] = await waitFor(() => findWindows("Quillet").length && findWindows("Quillet"), {
      what: "the notes window",
    });
    await waitFor(() => app.eval("main", "return !!document.querySelector('.note-editor .cm-content')"), {
      what: "the note editor",
    });
    xdotool("windowactivate", "--sync", win);
    await app.eval("main", `${VIEW}.focus(); return true;`);
    await waitFor(() => app.eval("main", "return document.activeElement?.classList.contains('cm-content')"), {
      what: "the editor focused",
    });
    for (const [i, line] of lines.entries()) {
      if (i > 0) xdotool("key", "Return");
      // The quote's second Return ends it; the empty line stands for that key.
      if (line !== "") xdotool("type", "--delay", "40", line);
    }
    const expected = lines.join("\n");
    const read = () => (existsSync(file) ? readFileSync(file, "utf8") : "");
    await waitFor(() => read() === expected, {
      timeout: 30000,
      what: `the file to read ${JSON.stringify(expected)}`,
    }).catch(() => assert.equal(read(), expected));
    const shown = await app.eval(
      "main",
      "return [...document.querySelectorAll('.note-editor .cm-line')].map((l) => l.textContent);",
    );
    assert.ok(shown[2].includes("2*3*4"), JSON.stringify(shown));
    assert.equal(shown[5], "italic text", JSON.stringify(shown));
  } finally {
    await app.stop();
  }
});
