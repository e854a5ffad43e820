// The note editor in the notes window of the plain web page: painted results,
// the result click zone, references, variables, scrubbing and the status panel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

const mod = process.platform === "darwin" ? "Meta" : "Control";

/** The notes window with an empty note in its editor, focused. */
async function emptyNote() {
  const context = await session.browser.newContext({ permissions: ["clipboard-read", "clipboard-write"] });
  const page = await session.page("index.html", context);
  const content = await page.waitForSelector(".note-editor .cm-content");
  await content.click();
  await page.keyboard.press(`${mod}+a`);
  await page.keyboard.press("Backspace");
  return page;
}

const lineAttr = (page, index, name) =>
  page.evaluate(
    ([i, n]) => document.querySelectorAll(".note-editor .cm-line")[i]?.getAttribute(n) ?? null,
    [index, name],
  );

/** The text on screen, chips as their titles, without the make-variable pill. */
const docText = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".note-editor .cm-line")]
      .map((line) => {
        const copy = line.cloneNode(true);
        copy.querySelectorAll(".cm-make-var").forEach((pill) => pill.remove());
        return copy.textContent;
      })
      .join("\n"),
  );

/** Screen point of the end of line `index`'s text, from the browser's own layout. */
async function lineEnd(page, index) {
  return page.evaluate((i) => {
    const line = document.querySelectorAll(".note-editor .cm-line")[i];
    const range = document.createRange();
    range.selectNodeContents(line);
    const rects = [...range.getClientRects()];
    const last = rects[rects.length - 1];
    return { x: last.right, y: (last.top + last.bottom) / 2 };
  }, index);
}

test("a calculation line paints its result, a labelled number does not", async () => {
  const page = await emptyNote();
  await page.keyboard.type("2+2\nPrice: 15");
  assert.equal(await lineAttr(page, 0, "data-result"), "4");
  const painted = await page.evaluate(
    () => getComputedStyle(document.querySelector(".note-editor .cm-line"), "::after").content,
  );
  assert.match(painted, /= 4/);
  assert.equal(await lineAttr(page, 1, "data-plain"), "");
  const plain = await page.evaluate(
    () => getComputedStyle(document.querySelectorAll(".note-editor .cm-line")[1], "::after").content,
  );
  assert.equal(plain, "none");
});

test("a click just right of the result copies it; Ctrl+click inserts a reference", async () => {
  const page = await emptyNote();
  await page.keyboard.type("20*3\n");
  const end = await lineEnd(page, 0);
  await page.mouse.click(end.x + 12, end.y);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "60");
  await page.keyboard.type("x = ");
  await page.keyboard.down("Control");
  await page.mouse.click(end.x + 12, end.y);
  await page.keyboard.up("Control");
  assert.equal(await page.locator(".note-editor .cm-chip").textContent(), "20*3");
  // The reference resolves only when the source line got its (hidden) id marker.
  assert.equal(await lineAttr(page, 1, "data-result"), "60");
  assert.equal(await docText(page), "20*3\nx = 20*3");
});

test("in a long note, chips show in view and on the cursor's line, and the cursor steps over them out of sight", async () => {
  const page = await emptyNote();
  const filler = Array.from({ length: 3000 }, (_, i) => `line ${i} is plain`).join("\n");
  const chips = () =>
    page.evaluate(() => [...document.querySelectorAll(".note-editor .cm-chip")].map((chip) => chip.textContent));
  // Scrolls to `top` (a fraction of the note), puts the cursor at `at` (or after the chip),
  // and tells whether the chip's line is in sight two frames later.
  const place = (top, at) =>
    page.evaluate(
      async ([fraction, pos]) => {
        const view = document.querySelector(".note-editor .cm-content").cmTile.view;
        const line = view.state.doc.line(view.state.doc.lines - 1);
        view.dispatch({ selection: { anchor: pos ?? line.from + "{@7}".length } });
        view.scrollDOM.scrollTop = fraction * view.scrollDOM.scrollHeight;
        view.focus();
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        return view.visibleRanges.some((range) => range.from <= line.from && range.to >= line.from);
      },
      [top, at],
    );
  await page.evaluate((text) => {
    const view = document.querySelector(".note-editor .cm-content").cmTile.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
  }, `Rent: 500 <!--#7-->\n${filler}\n{@7} + 1\nend`);

  assert.equal(await place(0, 0), false);
  assert.deepEqual(await chips(), []);
  // Scrolled to the end, the chip shows where the view went.
  assert.equal(await place(1, 0), true);
  assert.deepEqual(await chips(), ["Rent"]);
  // Back at the top with the cursor after the chip: its line is drawn for the cursor, chip included.
  assert.equal(await place(0, null), false);
  assert.deepEqual(await chips(), ["Rent"]);
  // Out of sight, Backspace after the chip takes the whole reference.
  await page.keyboard.press("Backspace");
  const lines = await page.evaluate(() =>
    document.querySelector(".note-editor .cm-content").cmTile.view.state.doc.toString().split("\n").slice(-2),
  );
  assert.deepEqual(lines, [" + 1", "end"]);
});

test("Tab at the end of a named value line makes a variable", async () => {
  const page = await emptyNote();
  await page.keyboard.type("Price = 15");
  await page.keyboard.press("Tab");
  assert.equal(await page.locator(".note-editor .cm-var").textContent(), "Price");
  assert.equal(await docText(page), "Price = 15");
});

test("Alt-drag over a number steps it", async () => {
  const page = await emptyNote();
  await page.keyboard.type("7 * 2");
  const box = await page.evaluate(() => {
    const text = document.querySelector(".note-editor .cm-line").firstChild;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 1);
    const r = range.getBoundingClientRect();
    return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
  });
  await page.keyboard.down("Alt");
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 9, box.y, { steps: 3 });
  assert.equal(await docText(page), "9 * 2");
  await page.mouse.move(box.x, box.y, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.up("Alt");
  assert.equal(await docText(page), "7 * 2");
  assert.equal(await page.evaluate(() => document.body.classList.contains("is-scrubbing")), false);
});

test("pasting a column of numbers selects it and the status panel sums it", async () => {
  const page = await emptyNote();
  await page.evaluate(() => navigator.clipboard.writeText("10\n20\n\n30"));
  await page.keyboard.press(`${mod}+v`);
  const items = await page.locator(".note-editor .status > *").allTextContents();
  assert.deepEqual(
    items.slice(0, 3).map((t) => t.replace(/\D+/g, " ").trim()),
    ["3", "60", "20"],
  );
});
