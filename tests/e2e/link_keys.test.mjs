// The link command with real keys (xdotool) in the native app: Enter after typing the address
// over the selected "https://" keeps the link whole, and Ctrl+K inside a link puts the keyboard
// into that link's panel instead of nesting a new link. The note file follows.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, findWindows, makeHome, waitFor } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";

let app;
let windowId;
let noteFile;
before(async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  noteFile = path.join(notes, INBOX_FILE);
  writeFileSync(noteFile, "the end\nsee [Example](https://a.example/) here\n");
  app = new App(home);
  await app.ready("main");
  windowId = await waitFor(() => findWindows("Quillet")[0], { what: "the notes window" });
  await waitFor(() => app.eval("main", "return !!document.querySelector('.note-editor .cm-content')"), {
    what: "the note editor",
  });
});
after(async () => app?.stop());

const VIEW = "document.querySelector('.note-editor .cm-content').cmTile.root.view";
const docText = () => app.eval("main", `return ${VIEW}.state.doc.toString();`);
const key = (combo) => execFileSync("xdotool", ["key", "--clearmodifiers", combo]);
const type = (text) => execFileSync("xdotool", ["type", "--delay", "30", text]);

/** Focuses the window and the editor with the selection over the first `text` in the note. */
async function select(text, { collapse = false, offset = 0 } = {}) {
  execFileSync("xdotool", ["windowactivate", "--sync", windowId]);
  await app.eval(
    "main",
    `const view = ${VIEW};
     const from = view.state.doc.toString().indexOf(${JSON.stringify(text)});
     view.focus();
     view.dispatch({ selection: ${collapse} ? { anchor: from + ${offset} } : { anchor: from, head: from + ${text.length} } });
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return true;`,
  );
}

test("Enter after typing the address over the link command's https:// keeps the link on one line", async () => {
  await select("end");
  key("ctrl+k");
  await waitFor(async () => (await docText()).startsWith("the [end](https://)"), { what: "the new link" });
  type("https://x.example/");
  key("Return");
  await waitFor(async () => (await docText()).startsWith("the [end](https://x.example/)\n"), {
    what: "the typed address",
  });
  // The cursor went past the link: what is typed next follows it on the same line.
  type(" ok");
  const expected = "the [end](https://x.example/) ok\nsee [Example](https://a.example/) here\n";
  await waitFor(async () => (await docText()) === expected, { what: "the text typed after the link" });
  await waitFor(() => readFileSync(noteFile, "utf8") === expected, { what: "the note file" });
});

test("Ctrl+K inside a link edits that link's address in its panel", async () => {
  await select("Example", { collapse: true, offset: 3 });
  key("ctrl+k");
  await waitFor(
    () => app.eval("main", "return document.activeElement === document.querySelector('.link-panel input')"),
    { what: "the keyboard in the link panel's address field" },
  );
  // The address is selected: typing replaces it.
  type("https://b.example/");
  key("Return");
  const expected = "the [end](https://x.example/) ok\nsee [Example](https://b.example/) here\n";
  await waitFor(async () => (await docText()) === expected, { what: "the new address" });
  assert.equal(await app.eval("main", `return ${VIEW}.hasFocus`), true);
  await waitFor(() => readFileSync(noteFile, "utf8") === expected, { what: "the note file" });
});
