// The note editor on the real X clipboard: a copy offers other programs plain text and HTML
// (read back with xclip), a cut line pasted back keeps its line id, and HTML offered by another
// program pastes as notes Markdown. Keys are real key presses (xdotool).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, findWindows, makeHome, waitFor } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";
const NOTE = "price = 5 <!--#1-->\ntotal = {@1} * 2 <!--#2-->\nplain **bold** words\nlast";

let app;
let windowId;
let notes;
before(async () => {
  const home = makeHome();
  notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), NOTE);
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

/** Focuses the window and the editor, with the selection from `anchor` to `head` (document offsets). */
async function select(anchor, head = anchor) {
  execFileSync("xdotool", ["windowactivate", "--sync", windowId]);
  await app.eval(
    "main",
    `const view = ${VIEW};
     view.focus();
     view.dispatch({ selection: { anchor: ${anchor}, head: ${head} } });
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return true;`,
  );
}

const lineStart = (n) => app.eval("main", `return ${VIEW}.state.doc.line(${n}).from;`);
const key = (combo) => execFileSync("xdotool", ["key", "--clearmodifiers", combo]);

/** The X clipboard's content as `type`, or "" while nobody offers it. */
function readClipboard(type) {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-o", "-t", type], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    });
  } catch {
    return "";
  }
}

/** The clipboard's plain text; WebKitGTK offers it with CRLF line breaks. */
const readText = () => readClipboard("text/plain").replace(/\r\n/g, "\n");

/** Makes xclip the clipboard's owner, offering `text` as `type` only. */
function offer(type, text) {
  execFileSync("xclip", ["-selection", "clipboard", "-t", type, "-i"], {
    input: text,
    stdio: ["pipe", "ignore", "ignore"],
  });
}

test("a copy from the note offers other programs plain text and HTML", async () => {
  offer("text/plain", "before");
  await select(0, (await lineStart(4)) - 1);
  key("ctrl+c");
  await waitFor(() => readText() === "price = 5\ntotal = price * 2\nplain bold words", {
    what: "the copy's plain text on the X clipboard",
  });
  const targets = readClipboard("TARGETS").split("\n");
  assert.ok(targets.includes("text/plain"), targets.join(", "));
  assert.ok(targets.includes("text/html"), targets.join(", "));
  const html = readClipboard("text/html");
  assert.match(html, /<strong>bold<\/strong>/);
  assert.match(html, /total = price \* 2/);
  assert.doesNotMatch(html, /<!--#|\{@/);
});

test("a line cut and pasted back keeps its line id, and the reference to it resolves again", async () => {
  const firstResult = () =>
    app.eval("main", "return document.querySelector('.note-editor .cm-line').getAttribute('data-result');");
  await select(2);
  key("ctrl+x");
  await waitFor(async () => !(await docText()).includes("price"), { what: "the cut line gone" });
  assert.equal(await docText(), "total = {@1} * 2 <!--#2-->\nplain **bold** words\nlast");
  await waitFor(() => readText() === "price = 5\n", { what: "the cut line on the X clipboard" });
  // Until the line comes back, the line that reads it shows an error.
  await waitFor(async () => ![null, "10"].includes(await firstResult()), { what: "the reference's error" });

  await select(await lineStart(3));
  key("ctrl+v");
  await waitFor(async () => (await docText()).includes("price"), { what: "the pasted line" });
  assert.equal(await docText(), "total = {@1} * 2 <!--#2-->\nplain **bold** words\nprice = 5 <!--#1-->\nlast");
  // The first line reads the moved line through its id again: 5 * 2.
  await waitFor(async () => (await firstResult()) === "10", { what: "the first line's result, 10" });
});

test("HTML offered by another program pastes as notes Markdown", async () => {
  const html =
    '<meta charset="utf-8"><p>Some <b>bold</b> and <a href="https://example.com/a b">a link</a></p>' +
    "<ul><li>one</li><li>two</li></ul><script>window.__pasted = 1</script>";
  offer("text/html", html);
  const end = await app.eval("main", `return ${VIEW}.state.doc.length;`);
  await select(end);
  key("Return");
  key("ctrl+v");
  await waitFor(async () => (await docText()).includes("two"), { what: "the pasted HTML" });
  const text = await docText();
  assert.equal(
    text.slice(text.indexOf("last\n") + 5),
    "Some **bold** and [a link](https://example.com/a%20b)\n\n- one\n- two",
  );
  assert.equal(await app.eval("main", "return window.__pasted ?? null;"), null);
});

// A 2 × 1 PNG, as a screenshot tool leaves it: the picture alone, no text beside it.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DwHwQZYAwAMvMF+6F5JZMAAAAASUVORK5CYII=",
  "base64",
);

test("a picture on the X clipboard pastes as an attachment whose picture shows", async () => {
  execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-i"], {
    input: PNG,
    stdio: ["pipe", "ignore", "ignore"],
  });
  const end = await app.eval("main", `return ${VIEW}.state.doc.length;`);
  await select(end);
  key("ctrl+v");
  const link = await waitFor(async () => /!\[Screenshot\]\((\.files\/[^)]+)\)/.exec(await docText()), {
    what: "the pasted picture's link",
  });
  const stored = path.join(notes, link[1]);
  assert.match(link[1], /^\.files\/.*Screenshot\.png$/);
  await waitFor(() => existsSync(stored), { what: "the stored picture" });
  // The host hands on the picture as PNG: the same 2 × 1 pixels, read back by the page.
  assert.deepEqual(readFileSync(stored).subarray(0, 8), PNG.subarray(0, 8));
  await waitFor(
    () =>
      app.eval(
        "main",
        `return [...document.querySelectorAll(".cm-attachment-image img")].some((img) => img.complete && img.naturalWidth === 2 && img.naturalHeight === 1);`,
      ),
    { what: "the pasted picture shown in the note" },
  );
});
