// Dragging blocks by their handle in the notes window of the plain web page:
// a line, a list item with its nested items, a table as one block, and a drag
// that a change from another window ends without a move.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { noteMarkdown as markdown, startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

const INBOX = "Входящие";

async function noteWith(text) {
  const context = await session.browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => {
    localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en" }));
  });
  const page = await session.page("index.html", context);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.waitForSelector(".note-editor .cm-content");
  await page.evaluate((text) => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
  }, text);
  return { page, errors };
}

/** The screen box of the editor's line block that starts at line `index` (0-based). */
const lineBox = (page, index) =>
  page.evaluate((index) => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.view;
    const block = view.lineBlockAt(view.state.doc.line(index + 1).from);
    const content = view.contentDOM.getBoundingClientRect();
    return {
      x: content.left + content.width / 2,
      top: view.documentTop + block.top,
      bottom: view.documentTop + block.bottom,
    };
  }, index);

/** A point in the upper or lower half of line `index`. */
async function pointAt(page, index, half) {
  const box = await lineBox(page, index);
  const y = half === "upper" ? box.top + (box.bottom - box.top) * 0.25 : box.bottom - (box.bottom - box.top) * 0.25;
  return { x: box.x, y };
}

/** Hovers line `index`, grabs its handle and moves to the given half of line `to`, leaving the button down. */
async function grabAndMove(page, index, to, half) {
  const box = await lineBox(page, index);
  await page.mouse.move(box.x, (box.top + box.bottom) / 2);
  const handle = page.locator(".cm-block-handle");
  await handle.waitFor({ state: "visible" });
  const h = await handle.boundingBox();
  await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
  await page.mouse.down();
  const point = await pointAt(page, to, half);
  await page.mouse.move(point.x, point.y, { steps: 4 });
}

async function drag(page, index, to, half) {
  await grabAndMove(page, index, to, half);
  await page.mouse.up();
}

test("a line and a list item with its children move by the handle; dropping on itself changes nothing", async () => {
  const { page, errors } = await noteWith("first\n- a\n  - b\n- c\nlast");
  await drag(page, 1, 3, "lower");
  assert.equal(await markdown(page), "first\n- c\n- a\n  - b\nlast");
  assert.equal(await page.evaluate(() => document.body.classList.contains("is-dragging-block")), false);

  await drag(page, 0, 4, "lower");
  assert.equal(await markdown(page), "- c\n- a\n  - b\nlast\nfirst");

  // Over the lower half of its own last line: no drop line and no change.
  await grabAndMove(page, 1, 2, "lower");
  assert.equal(await page.locator(".cm-block-drop").isVisible(), false);
  await page.mouse.up();
  assert.equal(await markdown(page), "- c\n- a\n  - b\nlast\nfirst");

  // Numbered items count on from the first item's number after a move.
  await page.evaluate(() => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "1. x\n2. y\n3. z" } });
  });
  await drag(page, 2, 0, "upper");
  assert.equal(await markdown(page), "3. z\n4. x\n5. y");
  assert.deepEqual(errors, []);
});

test("a table moves as one block, and a line dropped over a table lands beside it", async () => {
  const table = "<!-- quillet:table -->\n| A | B |\n| --- | --- |\n| 1 | 2 |";
  const { page, errors } = await noteWith(`intro\n\n${table}\n\nend`);
  await page.waitForSelector(".table-block");
  // A blank line offers no handle.
  const hover = async (index) => {
    const box = await lineBox(page, index);
    await page.mouse.move(box.x, (box.top + box.bottom) / 2);
  };
  await hover(0);
  await page.locator(".cm-block-handle").waitFor({ state: "visible" });
  await hover(1);
  await page.locator(".cm-block-handle").waitFor({ state: "hidden" });
  // The grid is one line block starting at the marker line.
  await drag(page, 2, 0, "upper");
  assert.equal(await markdown(page), `${table}\nintro\n\n\nend`);

  // "end" dropped over the table's lower half goes after the table, not into it.
  await page.waitForSelector(".table-block");
  await drag(page, 7, 0, "lower");
  assert.equal(await markdown(page), `${table}\nend\nintro\n\n`);
  assert.deepEqual(errors, []);
});

test("a change from another window during a drag ends it without a move", async () => {
  const { page, errors } = await noteWith("one\ntwo\nthree");
  await page.waitForFunction((id) => localStorage.getItem("note:" + id) === "one\ntwo\nthree", INBOX);
  await grabAndMove(page, 0, 2, "lower");
  assert.equal(await page.locator(".cm-block-drop").isVisible(), true);

  await page.evaluate((id) => {
    localStorage.setItem("note:" + id, "zero\none\ntwo\nthree");
    localStorage.setItem("note-time:" + id, String(Date.now() + 1000));
    const channel = new BroadcastChannel("quillet");
    channel.postMessage(id);
    channel.close();
  }, INBOX);
  await page.waitForFunction(
    () =>
      document.querySelector(".note-editor .cm-content").cmTile.view.state.doc.toString() === "zero\none\ntwo\nthree",
  );
  assert.equal(await page.locator(".cm-block-drop").isVisible(), false);
  assert.equal(await page.evaluate(() => document.body.classList.contains("is-dragging-block")), false);
  await page.mouse.up();
  assert.equal(await markdown(page), "zero\none\ntwo\nthree");
  assert.deepEqual(errors, []);
});

test("no handle in the phone layout or where the pointer cannot hover", async () => {
  const phone = await session.browser.newContext();
  // The init script may run before the root element exists; the page's own script never does.
  await phone.addInitScript(() => {
    const mark = () => document.documentElement?.classList.add("phone");
    if (document.documentElement) return mark();
    const observer = new MutationObserver(() => {
      if (!document.documentElement) return;
      mark();
      observer.disconnect();
    });
    observer.observe(document, { childList: true });
  });
  const touch = await session.browser.newContext({ isMobile: true, hasTouch: true });
  for (const context of [phone, touch]) {
    const page = await session.page("index.html", context);
    await page.waitForSelector(".note-editor .cm-content");
    assert.equal(await page.locator(".cm-block-handle").count(), 0);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("phone")), context === phone);
  }
});
