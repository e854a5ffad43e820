// The file chooser that the toolbar's attach button opens is drawn by the host in the interface
// language (here Russian, whatever the process locale), and a file chosen in it is attached.
// Real clicks and keys through xdotool.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, findWindows, makeHome, waitFor, windowInfo } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";
const RUSSIAN = `try {
  if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs")) {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: "ru", errorReportsAsked: true }));
  }
} catch {}`;

let app;
let home;
let notes;
let mainId;
before(async () => {
  home = makeHome();
  notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), "Заметка\n");
  writeFileSync(path.join(home, "report.txt"), "quarterly figures\n");
  app = new App(home, { env: { QUILLET_TEST_PAGE_SETUP: RUSSIAN, LANG: "C.UTF-8", LANGUAGE: null } });
  await app.ready("main");
  mainId = await waitFor(() => findWindows("Quillet")[0], { what: "the notes window" });
  await waitFor(() => app.eval("main", "return !!document.querySelector('.note-editor .cm-content')"), {
    what: "the note editor",
  });
});
after(async () => app?.stop());

async function clickAttach() {
  const box = await waitFor(
    () =>
      app.eval(
        "main",
        `const b = document.querySelector('button[aria-label="Прикрепить файл или картинку"]');
         if (!b) return null;
         const r = b.getBoundingClientRect();
         return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
      ),
    { what: "the attach button" },
  );
  const win = await app.pageOrigin(mainId);
  execFileSync("xdotool", ["windowactivate", "--sync", mainId]);
  execFileSync("xdotool", [
    "mousemove",
    "--sync",
    String(Math.round(win.x + box.x)),
    String(Math.round(win.y + box.y)),
    "click",
    "1",
  ]);
}

const chooserWindow = () => findWindows("Выбор файлов")[0];

test("the attach button's file chooser has the Russian title; Escape closes it and attaches nothing", async () => {
  await clickAttach();
  const id = await waitFor(chooserWindow, { what: "the file chooser titled in Russian" });
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "Escape"]);
  await waitFor(() => !chooserWindow(), { what: "the file chooser closed" });
  assert.equal(readFileSync(path.join(notes, INBOX_FILE), "utf8"), "Заметка\n");
  assert.equal(existsSync(path.join(notes, ".files")), false);
});

test("a file chosen in the chooser is attached to the note", async () => {
  await clickAttach();
  const id = await waitFor(chooserWindow, { what: "the file chooser" });
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  await waitFor(() => execFileSync("xdotool", ["getactivewindow"], { encoding: "utf8" }).trim() === id, {
    what: "the chooser focused",
  });
  // Ctrl+L opens the chooser's location field: the path typed there is chosen with Enter.
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  execFileSync("xdotool", ["type", "--delay", "20", path.join(home, "report.txt")]);
  // The location's completion may take the first Return; the chooser closes on the one that opens.
  await waitFor(
    () => {
      if (!chooserWindow()) return true;
      execFileSync("xdotool", ["key", "--clearmodifiers", "Return"]);
      return false;
    },
    { what: "the file chooser closed", interval: 1000 },
  );
  const stored = await waitFor(
    () => existsSync(path.join(notes, ".files")) && readdirSync(path.join(notes, ".files"))[0],
    { what: "the attachment stored" },
  );
  assert.equal(readFileSync(path.join(notes, ".files", stored), "utf8"), "quarterly figures\n");
  await waitFor(() => readFileSync(path.join(notes, INBOX_FILE), "utf8").includes(`(.files/${stored})`), {
    what: "the attachment's link in the note",
  });
});
