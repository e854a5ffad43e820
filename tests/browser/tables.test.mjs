// Tables in the notes window of the plain web page: grids entered and left by keys, cells and
// formulas, pointing at cells, undo, the clipboard, fill, inserting, resizing, totals, the
// context menu and deleting a table; the stored note reopens as the same grid.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { rolldown } from "rolldown";
import { calculatorReady, startSession } from "./lib/harness.mjs";

let session;
let fixture;
before(async () => {
  session = await startSession();
  const bundle = await rolldown({
    input: path.join(import.meta.dirname, "fixtures/tableEditor.ts"),
    transform: {
      // The fixture's editor talks to no outside service.
      define: {
        "process.env.NODE_ENV": '"production"',
        __QUILLET_SERVICES__: JSON.stringify({ sync: { url: "", publishableKey: "" }, apiBase: "" }),
        __QUILLET_REPORTS_DSN__: '""',
      },
      jsx: "react-jsx",
    },
    logLevel: "silent",
  });
  // One script: the calculator's code, a chunk of its own in the app, is inlined here.
  const { output } = await bundle.generate({ format: "iife", name: "quilletTables", codeSplitting: false });
  fixture = output[0].code;
});
after(async () => session?.close());

const TABLE = "| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n";

/** The notes window with an empty note, focused; `text` is pasted into it. */
async function note(text = "") {
  const context = await session.browser.newContext({
    permissions: ["clipboard-read", "clipboard-write"],
    viewport: { width: 1000, height: 700 },
  });
  await context.addInitScript(() => {
    if (!localStorage.getItem("quillet:prefs")) {
      localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en" }));
    }
  });
  const page = await session.page("index.html", context);
  const content = await page.waitForSelector(".note-editor .cm-content");
  await content.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  if (text) await paste(page, text);
  return page;
}

async function paste(page, text) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.keyboard.press("Control+v");
}

/** What the grid cells show, row by row (totals not included). */
const cells = (page, nth = 0) =>
  page.evaluate((n) => {
    const grid = document.querySelectorAll(".table-block")[n];
    if (!grid) return null;
    return [...grid.querySelectorAll("tbody tr")].map((tr) =>
      [...tr.querySelectorAll("[data-cell]")].map((td) => td.querySelector("input")?.value ?? td.textContent),
    );
  }, nth);

/** The note as stored by the page (its local storage item). */
const stored = (page) =>
  page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key.startsWith("note:")) return localStorage.getItem(key);
    }
    return null;
  });

const activeClass = (page) => page.evaluate(() => document.activeElement?.classList[0] ?? "");
const lineTexts = (page) =>
  page.$$eval(".note-editor .cm-content > .cm-line", (lines) => lines.map((l) => l.textContent));
const selectedCells = (page) =>
  page.$$eval(".table-block .cell.is-selected", (tds) => tds.map((td) => td.getAttribute("data-cell")));
const cellBox = (page, row, col) => page.locator(`.table-block [data-cell="${row}:${col}"]`).boundingBox();

/** Waits until the stored note holds the fragment (or, with `present` false, no longer does). */
async function waitStored(page, fragment, present = true) {
  await page.waitForFunction(
    ([f, want]) => {
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key.startsWith("note:")) return localStorage.getItem(key).includes(f) === want;
      }
      return false;
    },
    [fragment, present],
    { timeout: 5000 },
  );
}

test("keys enter and leave a grid; typed cells and formulas show results and totals; the stored note reopens as the same grid", async () => {
  const page = await note();
  await page.keyboard.type("Costs\n");
  await paste(page, TABLE);
  await page.keyboard.type("end");
  await page.waitForSelector(".table-block");

  // Up from the line below: the last data row, column A.
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowUp");
  assert.equal(await activeClass(page), "key-catcher");
  assert.deepEqual(await selectedCells(page), ["1:0"]);
  await page.keyboard.type("5");
  await page.keyboard.press("Tab");
  await page.keyboard.type("=a2*3");
  await page.keyboard.press("Enter");
  assert.deepEqual(await cells(page), [
    ["1", "2"],
    ["5", "15"],
    ["", ""],
  ]);
  assert.deepEqual(await selectedCells(page), ["2:1"]);

  // Totals in the spreadsheet view.
  await page.click(".table-block .excel-toggle");
  await page.selectOption(".table-toolbar label:first-of-type select", "sum");
  assert.deepEqual(await page.$$eval(".table-block tfoot td", (tds) => tds.map((td) => td.textContent)), ["6", "17"]);

  // Escape leaves downward, onto the line below.
  await page.keyboard.press("Escape");
  assert.equal(await activeClass(page), "cm-content");
  await page.keyboard.type("X");
  assert.equal((await lineTexts(page)).at(-1), "Xend");

  // Down from the line above: the first data row; Up there leaves upward.
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  assert.deepEqual(await selectedCells(page), ["0:0"]);
  await page.keyboard.press("ArrowUp");
  await page.keyboard.type("!");
  assert.equal((await lineTexts(page))[0], "Costs!");

  // The last edit's save holds all the earlier ones.
  await waitStored(page, "Costs!");
  const text = await stored(page);
  assert.match(text, /^Costs!\n<!-- quillet:table totals-row=sum totals-col=none -->\n\| a \| b \|\n/);
  assert.match(text, /\| 5 \| =A2\*3 \|\n\|  \|  \|\nXend$/);
  await page.reload();
  await page.waitForSelector(".table-block");
  await calculatorReady(page);
  assert.deepEqual(await cells(page), [
    ["1", "2"],
    ["5", "15"],
    ["", ""],
  ]);
  await page.context().close();
});

test("a table that is the whole note: leaving adds a line above or below, undone in one step", async () => {
  const page = await note();
  await paste(page, TABLE.trimEnd());
  await page.waitForSelector(".table-block");
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await selectedCells(page), ["1:0"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.type("below");
  await page.keyboard.press("Control+Home");
  assert.equal(await activeClass(page), "cm-content");
  await page.keyboard.press("ArrowDown");
  assert.equal(await activeClass(page), "key-catcher");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.type("above");
  const lines = await lineTexts(page);
  assert.equal(lines[0], "above");
  assert.equal(lines.at(-1), "below");
  await page.context().close();
});

test("a formula made by clicking and dragging over cells", async () => {
  const page = await note(TABLE);
  await page.waitForSelector(".table-block");
  const b2 = await cellBox(page, 1, 1);
  await page.mouse.click(b2.x + 20, b2.y + b2.height / 2);
  await page.keyboard.type("=SUM(");
  const a1 = await cellBox(page, 0, 0);
  const a2 = await cellBox(page, 1, 0);
  await page.mouse.move(a1.x + 20, a1.y + a1.height / 2);
  await page.mouse.down();
  await page.mouse.move(a2.x + 20, a2.y + a2.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.equal(await page.inputValue(".table-block .cell-input"), "=SUM(A1:A2");
  await page.keyboard.type(")+");
  const b1 = await cellBox(page, 0, 1);
  await page.mouse.click(b1.x + 20, b1.y + b1.height / 2);
  assert.equal(await page.inputValue(".table-block .cell-input"), "=SUM(A1:A2)+B1");
  await page.keyboard.press("Tab");
  assert.deepEqual(await cells(page), [
    ["1", "2"],
    ["3", "6"],
  ]);
  assert.equal(await page.getAttribute('.table-block [data-cell="1:1"]', "title"), "=SUM(A1:A2)+B1");
  await page.context().close();
});

test("Ctrl+Z in the grid undoes one step: a cleared range comes back whole", async () => {
  const page = await note(TABLE);
  await page.waitForSelector(".table-block");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Shift+ArrowUp");
  await page.keyboard.press("Shift+ArrowRight");
  await page.keyboard.press("Backspace");
  assert.deepEqual(await cells(page), [
    ["", ""],
    ["", ""],
  ]);
  await page.keyboard.type("9");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Control+z");
  assert.deepEqual(await cells(page), [
    ["", ""],
    ["", ""],
  ]);
  await page.keyboard.press("Control+z");
  assert.deepEqual(await cells(page), [
    ["1", "2"],
    ["3", "4"],
  ]);
  assert.equal(await activeClass(page), "key-catcher");
  await page.context().close();
});

test("tab-separated copy, and a paste that grows the table", async () => {
  const page = await note(TABLE);
  await page.waitForSelector(".table-block");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Shift+ArrowUp");
  await page.keyboard.press("Shift+ArrowRight");
  await page.keyboard.press("Control+c");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "1\t2\n3\t4");
  await page.keyboard.press("ArrowDown");
  await page.evaluate(() => navigator.clipboard.writeText("x\ty\tz\r\n7\t8\t9\n"));
  await page.keyboard.press("Control+v");
  assert.deepEqual(await cells(page), [
    ["1", "2", "", ""],
    ["3", "x", "y", "z"],
    ["", "7", "8", "9"],
  ]);
  assert.deepEqual(await selectedCells(page), ["1:1", "1:2", "1:3", "2:1", "2:2", "2:3"]);
  await page.context().close();
});

test("fill handle, border insert, column resize, totals column, context menu and deleting the table", async () => {
  const page = await note("top\n" + TABLE.replace("| 1 |", "| =B1*2 |") + "end");
  await page.waitForSelector(".table-block");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");

  // Fill A1 down to A2: the reference follows.
  const handle = await page.locator(".table-block .fill-handle").boundingBox();
  const a2 = await cellBox(page, 1, 0);
  await page.mouse.move(handle.x + 3, handle.y + 3);
  await page.mouse.down();
  await page.mouse.move(a2.x + 20, a2.y + a2.height / 2, { steps: 6 });
  await page.mouse.up();
  assert.deepEqual(await cells(page), [
    ["4", "2"],
    ["8", "4"],
  ]);
  assert.equal(await page.getAttribute('.table-block [data-cell="1:0"]', "title"), "=B2*2");

  // The "+" on the border above the first data row inserts a row there.
  const a1 = await cellBox(page, 0, 0);
  await page.mouse.move(a1.x + 30, a1.y + 1);
  await page.click(".table-block .border-insert.is-row button");
  assert.equal((await cells(page)).length, 3);
  assert.deepEqual((await cells(page))[0], ["", ""]);
  assert.deepEqual(await selectedCells(page), ["0:0"]);

  // Resizing: clamped to 40 px and written once (one undo step brings the old width back).
  await page.click(".table-block .excel-toggle");
  const grip = await page.locator(".table-block .col-resize").first().boundingBox();
  await page.mouse.move(grip.x + 3, grip.y + 5);
  await page.mouse.down();
  await page.mouse.move(grip.x - 50, grip.y + 5, { steps: 5 });

  await page.mouse.move(grip.x - 150, grip.y + 5, { steps: 5 });
  await page.mouse.up();
  await waitStored(page, "widths=40,0");
  assert.ok(Math.abs((await cellBox(page, 0, 0)).width - 40) <= 1);
  await page.keyboard.press("Control+z");
  await waitStored(page, "widths=", false);
  assert.ok(Math.abs((await cellBox(page, 0, 0)).width - 120) <= 1);

  // Totals column "avg": each row's average, and the marker says so.
  await page.selectOption(".table-toolbar label:nth-of-type(2) select", "avg");
  await waitStored(page, "totals-col=avg");
  assert.equal(await page.textContent(".table-block tbody tr:nth-child(2) td.total"), "3");

  // Context menu: the clicked cell alone, Linux key hints, insert a row below it.
  const b2 = await cellBox(page, 1, 1);
  await page.mouse.click(b2.x + 20, b2.y + b2.height / 2, { button: "right" });
  const hints = await page.$$eval(".menu [role=menuitem] kbd", (k) => k.map((e) => e.textContent));
  assert.deepEqual(hints, ["Ctrl+X", "Ctrl+C", "Ctrl+V", "Delete", "Ctrl+D"]);
  assert.equal(await page.textContent(".menu [role=menuitem]:has-text('Delete row')"), "Delete row 2");
  await page.click(".menu [role=menuitem]:has-text('Insert row below')");
  assert.equal((await cells(page)).length, 4);
  assert.deepEqual(await selectedCells(page), ["2:1"]);

  await page.mouse.click(b2.x + 20, b2.y + b2.height / 2, { button: "right" });
  await page.click(".menu [role=menuitem]:has-text('Delete table')");
  assert.equal(await page.$(".table-block"), null);
  assert.deepEqual(await lineTexts(page), ["top", "end"]);
  await page.context().close();
});

test("insertTable puts a 3 × 3 table with a totals row in place and focuses its first cell", async () => {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await session.page("index.html", context);
  await page.waitForSelector("#root > *");
  await page.addScriptTag({ content: fixture });
  await page.waitForSelector(".note-editor .cm-content");
  await page.evaluate(() => (window.note = window.quilletTables.mountNote("abc def", 3)));
  await page.evaluate(() => window.note.insertTable());
  await page.waitForFunction(() => document.activeElement?.className === "key-catcher");
  assert.deepEqual(await selectedCells(page), ["0:0"]);
  assert.deepEqual(await cells(page), [
    ["", "", ""],
    ["", "", ""],
    ["", "", ""],
  ]);
  const text = await page.evaluate(() => window.note.text());
  assert.match(text, /^abc\n<!-- quillet:table totals-row=sum totals-col=none -->\n/);
  assert.match(text, /\|  \|  \|  \|\n\n def$/);
  // Entering the grid leaves the note's cursor at the table's end.
  assert.equal(await page.evaluate(() => window.note.cursor()), text.length - "\n\n def".length);
  await context.close();
});

test("a wide table scrolled sideways shows the cells in view, takes clicks, typing and border inserts there", async () => {
  // 30 columns of 120 px: far wider than the 1000 px window.
  const cols = 30;
  const row = (f) => "| " + Array.from({ length: cols }, (_, c) => f(c)).join(" | ") + " |";
  const wide = [
    row((c) => "h" + c),
    row(() => "---"),
    row((c) => String(c)),
    row((c) => `=${String.fromCharCode(65 + (c % 26))}1`),
  ];
  const page = await note("top\n" + wide.join("\n") + "\nend");
  await page.waitForSelector(".table-block");
  await page.evaluate(() => {
    const scroll = document.querySelector(".table-block .table-scroll");
    scroll.scrollLeft = scroll.scrollWidth;
  });
  // Every column whose cells are in view has them drawn, with their values.
  await page.waitForFunction(() => document.querySelector('.table-block [data-cell="0:29"]') !== null);
  const inView = await page.evaluate(() => {
    const clip = document.querySelector(".table-block .table-scroll").getBoundingClientRect();
    const heads = [...document.querySelectorAll(".table-block thead th.col-head")];
    return heads
      .map((th, c) => ({ c, box: th.getBoundingClientRect() }))
      .filter(({ box }) => box.right > clip.left && box.left < Math.min(clip.right, window.innerWidth))
      .map(({ c }) => [c, document.querySelector(`.table-block [data-cell="0:${c}"]`)?.textContent ?? null]);
  });
  assert.ok(inView.length >= 5);
  for (const [c, shown] of inView) assert.equal(shown, String(c));

  // A click on the last column's cell selects it; typing there is written back.
  const last = await cellBox(page, 0, cols - 1);
  await page.mouse.click(last.x + 20, last.y + last.height / 2);
  assert.deepEqual(await selectedCells(page), [`0:${cols - 1}`]);
  await page.keyboard.type("77");
  await page.keyboard.press("Enter");
  await waitStored(page, "| 28 | 77 |");

  // The border between the last two columns offers its "+", which inserts a column there.
  const cell = await cellBox(page, 1, cols - 1);
  await page.mouse.move(cell.x + 1, cell.y + cell.height / 2);
  await page.click(".table-block .border-insert.is-col button");
  await waitStored(page, "| 28 |  | 77 |");
  await page.context().close();
});

test("a long table scrolled up and down shows drawn rows all over the view", async () => {
  const rows = Array.from({ length: 150 }, (_, r) => `| ${r + 1} | =A${r + 1}*2 |`);
  const page = await note("top\n| a | b |\n| --- | --- |\n" + rows.join("\n") + "\nend");
  await page.waitForSelector(".table-block");
  for (const fraction of [0.5, 0.9, 0.2]) {
    const blank = await page.evaluate(async (f) => {
      const scroller = document.querySelector(".note-editor .cm-scroller");
      scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) * f;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const view = scroller.getBoundingClientRect();
      const table = document.querySelector(".table-block table.grid").getBoundingClientRect();
      const x = table.left + 20;
      const misses = [];
      for (let y = Math.max(view.top, table.top) + 2; y < Math.min(view.bottom, table.bottom) - 2; y += 10) {
        const hit = document.elementFromPoint(x, y)?.closest("td, th");
        if (!hit || hit.closest(".grid-spacer")) misses.push(Math.round(y));
      }
      return misses;
    }, fraction);
    assert.deepEqual(blank, [], `scrolled to ${fraction}`);
  }
  await page.context().close();
});

test("moving through a long, wide grid with the keys keeps the selected cell in view", async () => {
  const cols = 30;
  const rows = Array.from(
    { length: 150 },
    (_, r) => "| " + Array.from({ length: cols }, (_, c) => `${r}.${c}`).join(" | ") + " |",
  );
  const head = "| " + Array.from({ length: cols }, (_, c) => "h" + c).join(" | ") + " |";
  const page = await note("top\n" + head + "\n|" + " --- |".repeat(cols) + "\n" + rows.join("\n") + "\nend");
  await page.waitForSelector(".table-block");
  // Into the grid from the line above it.
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  assert.equal(await activeClass(page), "key-catcher");
  assert.deepEqual(await selectedCells(page), ["0:0"]);
  const visible = (row, col) =>
    page.evaluate(
      ([r, c]) => {
        const cell = document.querySelector(`.table-block [data-cell="${r}:${c}"]`);
        if (!cell) return "not drawn";
        const box = cell.getBoundingClientRect();
        const note = document.querySelector(".note-editor .cm-scroller").getBoundingClientRect();
        const grid = document.querySelector(".table-block .table-scroll").getBoundingClientRect();
        const inside =
          box.top >= note.top - 1 &&
          box.bottom <= note.bottom + 1 &&
          box.left >= grid.left - 1 &&
          box.right <= grid.right + 1;
        return inside ? "in view" : `out of view at ${Math.round(box.left)},${Math.round(box.top)}`;
      },
      [row, col],
    );
  for (let i = 0; i < 99; i++) await page.keyboard.press("ArrowDown");
  assert.deepEqual(await selectedCells(page), ["99:0"]);
  assert.equal(await visible(99, 0), "in view");
  for (let i = 0; i < 25; i++) await page.keyboard.press("Tab");
  assert.deepEqual(await selectedCells(page), ["99:25"]);
  assert.equal(await visible(99, 25), "in view");
  await page.keyboard.press("Enter");
  await page.keyboard.type("7");
  await page.keyboard.press("Enter");
  assert.deepEqual(await selectedCells(page), ["100:25"]);
  assert.equal(await visible(100, 25), "in view");
  await page.context().close();
});

test("the grid starts at the note's text column", async () => {
  const page = await note();
  await page.keyboard.type("Costs\n");
  await paste(page, TABLE);
  await page.waitForSelector(".table-block .grid");
  const { text, grid } = await page.evaluate(() => {
    const line = document.querySelector(".note-editor .cm-content > .cm-line");
    const range = document.createRange();
    range.setStart(line.firstChild, 0);
    range.setEnd(line.firstChild, 1);
    return {
      text: range.getBoundingClientRect().left,
      grid: document.querySelector(".table-block .grid").getBoundingClientRect().left,
    };
  });
  assert.ok(Math.abs(grid - text) <= 1, `grid at ${grid}, text at ${text}`);
});
