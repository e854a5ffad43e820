// A table grid's context menu on the real X clipboard: text put there by another program
// (xclip) pastes into the grid through real clicks, and the menu's copy is read back with xclip.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, findWindows, makeHome, waitFor, windowInfo } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";
const TABLE = "| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n";

let app;
let window;
before(async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), "Costs\n" + TABLE + "end\n");
  app = new App(home);
  await app.ready("main");
  const id = await waitFor(() => findWindows("Quillet")[0], { what: "the notes window" });
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  window = await app.pageOrigin(id);
  await waitFor(() => app.eval("main", "return !!document.querySelector('.table-block [data-cell]')"), {
    what: "the table's grid",
  });
});
after(async () => app?.stop());

const cells = () =>
  app.eval(
    "main",
    `return [...document.querySelectorAll('.table-block tbody tr')].map((tr) =>
       [...tr.querySelectorAll('[data-cell]')].map((td) => td.textContent));`,
  );

/** Clicks at the middle of the page element, with the real pointer. */
async function click(selector, button = 1) {
  const box = await app.eval(
    "main",
    `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );
  const x = Math.round(window.x + box.x);
  const y = Math.round(window.y + box.y);
  execFileSync("xdotool", ["mousemove", "--sync", String(x), String(y), "click", String(button)]);
}

/**
 * Puts text on the X clipboard as text/plain, owned by xclip until someone else takes it.
 * (xclip's default offer, UTF8_STRING alone, reads as "" in the web view.)
 */
function putOnClipboard(text) {
  execFileSync("xclip", ["-selection", "clipboard", "-t", "text/plain", "-i"], {
    input: text,
    stdio: ["pipe", "ignore", "ignore"],
  });
}

const readClipboard = () => execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" });

// The menu opens with cut, copy and paste, in that order, in either UI language.
const menuItem = (position) => `.menu > [role=menuitem]:nth-child(${position})`;

test("text from another program pastes through the grid's context menu", async () => {
  putOnClipboard("x\ty\tz\n7\t8\t9\n");
  await click('.table-block [data-cell="1:0"]', 3);
  await waitFor(() => app.eval("main", "return !!document.querySelector('.menu')"), { what: "the context menu" });
  await click(menuItem(3));
  await waitFor(async () => (await cells()).length === 3, { what: "the pasted rows" });
  assert.deepEqual(await cells(), [
    ["1", "2", ""],
    ["x", "y", "z"],
    ["7", "8", "9"],
  ]);
});

test("the menu's copy puts the selection's tab-separated text on the X clipboard", async () => {
  // A right click acts as a press first: with Shift held it stretches the selection from B2.
  await click('.table-block [data-cell="1:1"]');
  execFileSync("xdotool", ["keydown", "shift"]);
  try {
    await click('.table-block [data-cell="2:2"]', 3);
  } finally {
    execFileSync("xdotool", ["keyup", "shift"]);
  }
  await waitFor(() => app.eval("main", "return !!document.querySelector('.menu')"), { what: "the context menu" });
  assert.equal(await app.eval("main", "return document.querySelectorAll('.table-block .cell.is-selected').length"), 4);
  await click(menuItem(2));
  await waitFor(() => readClipboard() === "y\tz\n8\t9", { what: "the copied cells on the X clipboard" });
});

test("a paste from a clipboard without text (an image, HTML alone) leaves the cell and the note as they were", async () => {
  const noteText = () =>
    app.eval("main", "return document.querySelector('.note-editor .cm-content').cmTile.root.view.state.doc.toString()");
  const before = await noteText();
  const cellsBefore = await cells();
  const selectedCell = () =>
    app.eval("main", "return document.querySelector('.table-block .cell.is-selected')?.dataset.cell ?? null");
  for (const [type, data] of [
    ["image/png", Buffer.from("89504e470d0a1a0a0000000d49484452", "hex")],
    ["text/html", "<b>99</b>"],
  ]) {
    execFileSync("xclip", ["-selection", "clipboard", "-t", type, "-i"], {
      input: data,
      stdio: ["pipe", "ignore", "ignore"],
    });
    await click('.table-block [data-cell="0:1"]');
    await waitFor(async () => (await selectedCell()) === "0:1", { what: "the cell B1 selected" });
    execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+v", "Down"]);
    // Keys are handled in order: once the selection moved down, the paste has been handled.
    await waitFor(async () => (await selectedCell()) === "1:1", { what: `the key after the ${type} paste` });
    assert.deepEqual(await cells(), cellsBefore, type);
    assert.equal(await noteText(), before, type);
  }
});
