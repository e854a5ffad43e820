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

/** The result painted after each line of the shown note (null for a text line). */
const shownResults = (page) =>
  page.$$eval(".note-editor .cm-line", (lines) => lines.map((line) => line.getAttribute("data-result")));

test("real keys: references stay tokens within a note, become values in another, and a cut gives ids back", async () => {
  const context = await session.browser.newContext({ permissions: ["clipboard-read", "clipboard-write"] });
  const page = await session.page("index.html", context);
  const content = await page.waitForSelector(".note-editor .cm-content");
  await content.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.insertText("price = 5 <!--#1-->\ntotal = {@1} * 2 <!--#2-->\nnote {@3}\nend");
  const setCursor = (line, column = 0) =>
    page.evaluate(
      ([n, c]) => {
        const view = document.querySelector(".note-editor .cm-content").cmTile.root.view;
        view.focus();
        view.dispatch({ selection: { anchor: view.state.doc.line(n).from + c } });
      },
      [line, column],
    );

  // A cursor on the "total" line copies that line; pasted above "end" it keeps its reference.
  await setCursor(2, 3);
  await page.keyboard.press("Control+c");
  await setCursor(4);
  await page.keyboard.press("Control+v");
  await page.waitForFunction(() => document.querySelector(".note-editor .cm-content").textContent.includes("end"));
  assert.equal(
    await docText(page),
    "price = 5 <!--#1-->\ntotal = {@1} * 2 <!--#2-->\nnote {@3}\ntotal = {@1} * 2\nend",
  );
  assert.equal((await shownResults(page))[3], "10");

  // Into another note the same copy brings the value in place of the reference.
  await page.keyboard.press("Control+KeyN");
  await page.fill("input.tab-input", "Other");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".tab.tab-active:has-text('Other')");
  await page.waitForFunction(() => document.querySelector(".note-editor .cm-content")?.textContent === "");
  await page.click(".note-editor .cm-content");
  await page.keyboard.press("Control+v");
  await page.waitForFunction(() => document.querySelector(".note-editor .cm-content").textContent !== "");
  assert.equal(await docText(page), "total = 5 * 2\n");

  const showTab = async (name, text) => {
    await page.click(`.tab:has-text('${name}')`);
    await page.waitForSelector(`.tab.tab-active:has-text('${name}')`);
    await page.waitForFunction((t) => document.querySelector(".note-editor .cm-content").textContent.includes(t), text);
  };

  // A reference to an id no line carries arrives as "?".
  await showTab("Inbox", "note");
  await setCursor(3);
  await page.keyboard.press("Control+c");
  await showTab("Other", "total");
  await setCursor(1);
  await page.keyboard.press("Control+v");
  await page.waitForFunction(() => document.querySelector(".note-editor .cm-content").textContent.includes("note"));
  assert.equal(await docText(page), "note ?\ntotal = 5 * 2\n");

  // The cut "price" line: the lines reading it show an error until it comes back.
  await showTab("Inbox", "price");
  await setCursor(1);
  await page.keyboard.press("Control+x");
  await page.waitForFunction(() => !document.querySelector(".note-editor .cm-content").textContent.includes("price"));
  const cutResults = await shownResults(page);
  assert.notEqual(cutResults[0], null);
  assert.notEqual(cutResults[0], "10");

  await showTab("Other", "note");
  await setCursor(3);
  await page.keyboard.press("Control+v");
  await page.waitForFunction(() => document.querySelector(".note-editor .cm-content").textContent.includes("price"));
  assert.equal(await docText(page), "note ?\ntotal = 5 * 2\nprice = 5\n");

  // Pasted back into its own note, the cut line has its id again and the references resolve.
  await showTab("Inbox", "total");
  await setCursor(1);
  await page.keyboard.press("Control+v");
  await page.waitForFunction(() => document.querySelector(".note-editor .cm-content").textContent.includes("price"));
  assert.equal(
    await docText(page),
    "price = 5 <!--#1-->\ntotal = {@1} * 2 <!--#2-->\nnote {@3}\ntotal = {@1} * 2\nend",
  );
  await page.waitForFunction(
    () => document.querySelectorAll(".note-editor .cm-line")[1].getAttribute("data-result") === "10",
  );
  await context.close();
});
