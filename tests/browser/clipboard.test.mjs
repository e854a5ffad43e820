// Copy and paste in the note editor of the notes window (plain web page),
// through the page's own clipboard events, and a hostile HTML paste.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

let session;
let server;
let requests = 0;
before(async () => {
  session = await startSession();
  server = http.createServer((_req, res) => {
    requests++;
    res.end("");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
});
after(async () => {
  await session?.close();
  server?.close();
});

/** The notes window with `text` as its note, focused. */
async function noteWith(text) {
  const page = await session.page("index.html");
  const content = await page.waitForSelector(".note-editor .cm-content");
  await content.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.insertText(text);
  return page;
}

/** The editor's document text. */
const docText = (page) =>
  page.evaluate(() => document.querySelector(".note-editor .cm-content").cmTile.root.view.state.doc.toString());

/** Fires a clipboard event on the editor; gives the clipboard's types and data afterwards. */
const fire = (page, type, entries = {}) =>
  page.evaluate(
    ([kind, data]) => {
      const transfer = new DataTransfer();
      for (const [k, v] of Object.entries(data)) transfer.setData(k, v);
      const event = new ClipboardEvent(kind, { clipboardData: transfer, bubbles: true, cancelable: true });
      document.querySelector(".note-editor .cm-content").dispatchEvent(event);
      return Object.fromEntries(transfer.types.map((t) => [t, transfer.getData(t)]));
    },
    [type, entries],
  );

test("copy writes plain text, HTML and the payload; calculation lines keep their asterisks", async () => {
  const page = await noteWith("2*3*4\nplain **bold**");
  await page.keyboard.press("Control+a");
  const data = await fire(page, "copy");
  assert.deepEqual(Object.keys(data), ["text/plain", "text/html", "application/x-quillet"]);
  assert.equal(data["text/plain"], "2*3*4\nplain bold");
  assert.match(data["text/html"], /^<meta charset="utf-8"><div>2\*3\*4<br>plain <strong>bold<\/strong><\/div>$/);
  assert.equal(JSON.parse(data["application/x-quillet"]).text, "2*3*4\nplain **bold**");
  await page.close();
});

test("a line cut and pasted lower keeps the text; another note's payload brings its detached text", async () => {
  const page = await noteWith("first\nsecond\nthird");
  await page.evaluate(() => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.root.view;
    view.dispatch({ selection: { anchor: 1 } });
  });
  const data = await fire(page, "cut");
  assert.equal(await docText(page), "second\nthird");
  await page.evaluate(() => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.root.view;
    view.dispatch({ selection: { anchor: view.state.doc.line(2).from + 2 } });
  });
  await fire(page, "paste", data);
  assert.equal(await docText(page), "second\nfirst\nthird");
  const foreign = { note: "elsewhere", text: "x = {@1}", detached: "x = 5", lineWise: false };
  await page.evaluate(() => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.root.view;
    view.dispatch({ selection: { anchor: view.state.doc.length } });
  });
  await fire(page, "paste", { "application/x-quillet": JSON.stringify(foreign), "text/plain": "x" });
  assert.equal(await docText(page), "second\nfirst\nthirdx = 5");
  await page.close();
});

test("hostile HTML pastes as Markdown and runs or loads nothing", async () => {
  const page = await noteWith("");
  const origin = `http://127.0.0.1:${server.address().port}`;
  const html = [
    `<style>body{background:url(${origin}/css)}</style>`,
    `<script>window.__pasted = 1; fetch("${origin}/script")</script>`,
    `<p><b>bold</b> <img src="${origin}/img" onerror="window.__pasted = 2"></p>`,
    `<iframe src="${origin}/frame"></iframe>`,
    `<p style="background-image:url(${origin}/inline)"><a href="javascript:window.__pasted=3">link</a></p>`,
  ].join("");
  await fire(page, "paste", { "text/html": html, "text/plain": "bold link" });
  assert.equal(await docText(page), "**bold**\n\nlink");
  // Give any load the page might have started a round trip to reach the server.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 200))));
  assert.equal(await page.evaluate(() => window.__pasted ?? null), null);
  assert.equal(requests, 0);
  // The server is reachable from the page: an image made by the page itself does load.
  await page.evaluate((url) => {
    const image = new Image();
    image.src = url;
    return new Promise((resolve) => (image.onload = image.onerror = resolve));
  }, `${origin}/control`);
  assert.equal(requests, 1);
  await page.close();
});
