import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, makeHome, waitFor } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";

let app;
let notes;
before(async () => {
  const home = makeHome();
  notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), "hello inbox\nsecond line\n");
  writeFileSync(path.join(notes, "Plan.md"), "rent = 500\n");
  app = new App(home);
  await app.ready("main");
});
after(async () => app?.stop());

const editorText = () =>
  app.eval("main", "return [...document.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n')");

test("the notes window shows the Inbox from the notes folder", async () => {
  await waitFor(async () => (await editorText()).includes("hello inbox"), { what: "the Inbox text in the editor" });
  const tabs = await app.eval(
    "main",
    "return [...document.querySelectorAll('.tabs [role=tab]')].map((t) => t.textContent)",
  );
  assert.equal(tabs.length, 1);
  assert.ok(["Входящие", "Inbox"].includes(tabs[0]), tabs[0]);
  // The other note of the folder is in the library: the go-to-note dialog lists it.
  const listed = await app.eval(
    "main",
    `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyP', ctrlKey: true }));
     await new Promise((r) => requestAnimationFrame(r));
     const names = [...document.querySelectorAll('.quick-open .note-name')].map((n) => n.textContent);
     window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
     document.querySelector('.quick-open input')?.blur();
     return names;`,
  );
  assert.deepEqual(listed.slice(1), ["Plan"]);
});

test("a change made to the open note by another program appears in the editor, cursor kept", async () => {
  // Put the cursor after "hello" on the first line, as a click would.
  await app.eval(
    "main",
    `const line = document.querySelector('.cm-line');
     document.querySelector('.cm-content').focus();
     getSelection().collapse(line.firstChild, 5);
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return true;`,
  );
  appendFileSync(path.join(notes, INBOX_FILE), "added outside\n");
  // The window looks at the disk again when it gains the focus.
  await app.eval("main", "window.dispatchEvent(new Event('focus')); return true;");
  await waitFor(async () => (await editorText()).includes("added outside"), { what: "the outside line in the editor" });
  assert.equal(await editorText(), "hello inbox\nsecond line\nadded outside\n");
  const cursor = await app.eval(
    "main",
    `const s = getSelection();
     return { text: s.anchorNode && s.anchorNode.textContent, offset: s.anchorOffset, collapsed: s.isCollapsed };`,
  );
  assert.deepEqual(cursor, { text: "hello inbox", offset: 5, collapsed: true });

  // Typing goes on at the kept cursor, and the save keeps the outside line.
  await app.eval("main", "document.execCommand('insertText', false, '!'); return true;");
  await waitFor(
    () => readFileSync(path.join(notes, INBOX_FILE), "utf8") === "hello! inbox\nsecond line\nadded outside\n",
    {
      what: "the typed text saved beside the outside line",
    },
  );
});
