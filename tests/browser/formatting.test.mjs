// Markdown shown as formatted text in the notes window of the plain web page:
// format shortcuts, hidden markers through edits, typography, headings and
// lists, task boxes, links opened with Ctrl-click and edited in their panel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { noteMarkdown as markdown, startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

/**
 * The notes window with an empty, focused note. `opened` collects the
 * addresses the page tries to open; nothing leaves the machine.
 */
async function emptyNote(prefs = {}) {
  const context = await session.browser.newContext();
  const opened = [];
  await context.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => {
    if (route.request().isNavigationRequest()) opened.push(route.request().url());
    return route.fulfill({ status: 200, contentType: "text/plain", body: "" });
  });
  return { ...(await session.emptyNote({ context, prefs })), opened };
}

/** The lines as they show on screen. */
const shown = (page) =>
  page.evaluate(() => [...document.querySelectorAll(".note-editor .cm-line")].map((line) => line.textContent));

async function press(page, key, times = 1) {
  for (let i = 0; i < times; i++) await page.keyboard.press(key);
}

test("format shortcuts toggle marks with their markers hidden", async () => {
  const { page, errors } = await emptyNote();
  await page.keyboard.type("bold text");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.press("Control+b");
  assert.equal(await markdown(page), "**bold text**");
  assert.deepEqual(await shown(page), ["bold text"]);
  assert.equal(await page.textContent(".note-editor .md-strong"), "bold text");
  await page.keyboard.press("Control+b");
  assert.equal(await markdown(page), "bold text");
  await page.keyboard.press("End");
  await page.keyboard.press("Control+Alt+2");
  assert.equal(await markdown(page), "## bold text");
  assert.deepEqual(await shown(page), ["bold text"]);
  assert.equal(await page.textContent(".note-editor .md-h2"), "bold text");
  assert.deepEqual(errors, []);
});

test("an empty pair from a key at a bare cursor vanishes when the cursor leaves it", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type("ab");
  await page.keyboard.press("Control+i");
  assert.equal(await markdown(page), "ab**");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await markdown(page), "ab");
  await page.keyboard.press("End");
  await page.keyboard.press("Control+i");
  await page.keyboard.type("c");
  assert.equal(await markdown(page), "ab*c*");
});

test("Enter inside bold gives two bold lines; typing after bold continues it and its key steps out", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type("bold text");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.press("Control+b");
  await page.keyboard.press("End");
  await press(page, "ArrowLeft", 6);
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "**bold**\n**text**");
  assert.deepEqual(await shown(page), ["bold", "text"]);
  assert.equal(await page.locator(".note-editor .md-strong").count(), 2);

  await page.keyboard.press("End");
  await page.keyboard.type("s");
  assert.equal(await markdown(page), "**bold**\n**texts**");
  await page.keyboard.press("Control+b");
  await page.keyboard.type(" plain");
  assert.equal(await markdown(page), "**bold**\n**texts** plain");
});

test("Backspace and Delete step over hidden markers", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type("a bc d");
  await page.keyboard.press("Home");
  await press(page, "ArrowRight", 2);
  await press(page, "Shift+ArrowRight", 2);
  await page.keyboard.press("Control+b");
  assert.equal(await markdown(page), "a **bc** d");
  await page.keyboard.press("Home");
  await press(page, "ArrowRight", 2);
  await page.keyboard.press("Delete");
  assert.equal(await markdown(page), "a **c** d");
  await page.keyboard.press("End");
  await press(page, "ArrowLeft", 2);
  await page.keyboard.press("Backspace");
  assert.equal(await markdown(page), "a  d");
});

test("dashes and quotes follow the language; one undo takes them back; none in code or on calculation lines", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type('Say "hi" -- ok');
  assert.equal(await markdown(page), "Say “hi” — ok");
  await page.keyboard.press("Enter");
  await page.keyboard.type("a -- ");
  await page.keyboard.press("Control+z");
  assert.equal(await markdown(page), "Say “hi” — ok\na -- ");
  await page.keyboard.press("Enter");
  await page.keyboard.type('`x -- "y"` 2+2"');
  assert.equal(await markdown(page), 'Say “hi” — ok\na -- \n`x -- "y"` 2+2”');
  await page.keyboard.press("Enter");
  await page.keyboard.type('2+2"');
  assert.equal((await markdown(page)).split("\n")[3], '2+2"');

  const ru = await emptyNote({ language: "ru" });
  await ru.page.keyboard.type('"Да", он сказал "yes"');
  assert.equal(await markdown(ru.page), "«Да», он сказал «yes”");
});

test("Enter at the start of a heading or a list item keeps its kind; a click into a hidden prefix lands after it", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type("## Title");
  await page.keyboard.press("Home");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "\n## Title");
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("- item");
  await page.keyboard.press("Home");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "\n## Title\n- \n- item");

  const title = page.locator(".note-editor .cm-line", { hasText: "Title" });
  const box = await title.boundingBox();
  // Where the line's text starts, right of the margin that holds the block handle.
  const left = await page.evaluate(() => {
    const line = document.querySelector(".note-editor .cm-line:nth-child(2)");
    return line.getBoundingClientRect().left + parseFloat(getComputedStyle(line).paddingLeft);
  });
  await page.mouse.click(Math.max(left + 1, box.x + 2), box.y + box.height / 2);
  await page.keyboard.type("X");
  assert.equal((await markdown(page)).split("\n")[1], "## XTitle");
});

test("a task box is drawn and a press checks and unchecks it", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type("- [ ] task");
  // The blank after the box stays, as typed.
  assert.deepEqual(await shown(page), [" task"]);
  await page.click(".note-editor input.md-task");
  assert.equal(await markdown(page), "- [x] task");
  assert.equal(await page.locator(".note-editor .cm-line.md-task-done").count(), 1);
  await page.click(".note-editor input.md-task");
  assert.equal(await markdown(page), "- [ ] task");
});

test("Ctrl-click opens a link's normalised address; a refused address opens nothing", async () => {
  const { page, opened } = await emptyNote();
  await page.keyboard.type("see www.example.com/a and [bad](ftp://example.com) and [ok](<https://example.org/a b>)");
  const clickOn = async (text) => {
    const box = await page.evaluate((t) => {
      const walker = document.createTreeWalker(
        document.querySelector(".note-editor .cm-content"),
        NodeFilter.SHOW_TEXT,
      );
      for (let node; (node = walker.nextNode());) {
        const i = node.textContent.indexOf(t);
        if (i < 0) continue;
        const range = document.createRange();
        range.setStart(node, i + 1);
        range.setEnd(node, i + 2);
        const r = range.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }
      return null;
    }, text);
    assert.ok(box, `"${text}" is on screen`);
    await page.keyboard.down("Control");
    await page.mouse.click(box.x, box.y);
    await page.keyboard.up("Control");
  };
  const before = await markdown(page);
  await clickOn("bad");
  await page.waitForTimeout(300);
  assert.deepEqual(opened, []);
  await clickOn("www.example");
  await waitFor(() => opened.length >= 1);
  assert.deepEqual(opened, ["https://www.example.com/a"]);
  await clickOn("ok");
  await waitFor(() => opened.length >= 2);
  assert.deepEqual(opened, ["https://www.example.com/a", "https://example.org/a%20b"]);
  assert.equal(await markdown(page), before);
});

async function waitFor(check, ms = 5000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${check}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("the link panel edits, opens and removes the link under the cursor", async () => {
  const { page, opened } = await emptyNote();
  await page.keyboard.type("go [site](https://a.org) now");
  await press(page, "ArrowLeft", 5);
  const field = page.locator(".cm-tooltip.link-panel input");
  assert.equal(await field.inputValue(), "https://a.org");
  await field.fill(" https://b.org/x y) z ");
  await field.press("Enter");
  assert.equal(await markdown(page), "go [site](https://b.org/x%20y%29%20z) now");
  await page.click(".cm-tooltip.link-panel button:has-text('Open')");
  await waitFor(() => opened.length === 1);
  assert.equal(opened[0], "https://b.org/x%20y%29%20z");
  await page.click(".cm-tooltip.link-panel button:has-text('Remove link')");
  assert.equal(await markdown(page), "go site now");
  assert.equal(await page.locator(".cm-tooltip.link-panel").count(), 0);
});

test("a rebound shortcut formats with its new key; an unbound one does nothing", async () => {
  const { page } = await emptyNote({ shortcuts: { bold: "Mod+KeyJ", italic: "" } });
  await page.keyboard.type("word");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.press("Control+b");
  await page.keyboard.press("Control+i");
  assert.equal(await markdown(page), "word");
  await page.keyboard.press("Control+j");
  assert.equal(await markdown(page), "**word**");
});

test("far below the painted lines, keys still step over hidden markers", async () => {
  const { page, errors } = await emptyNote();
  const filler = Array.from({ length: 3000 }, (_, i) => `line ${i} is plain`).join("\n");
  const last = "a **bc** d";
  // The cursor goes to the last line with the view left at the top, so that line is out of
  // sight when the keys reach it.
  const offScreen = async (column) =>
    page.evaluate(
      ([text, col]) => {
        const view = document.querySelector(".note-editor .cm-content").cmTile.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
        view.scrollDOM.scrollTop = 0;
        const at = view.state.doc.length - view.state.doc.line(view.state.doc.lines).length + col;
        view.dispatch({ selection: { anchor: at } });
        view.focus();
        return new Promise((done) =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() => done(view.visibleRanges.every((range) => range.to < at))),
          ),
        );
      },
      [`${filler}\n${last}`, column],
    );
  const lastLine = async () => (await markdown(page)).split("\n").at(-1);

  assert.equal(await offScreen(2), true, "the last line is out of sight");
  await page.keyboard.press("Delete");
  assert.equal(await lastLine(), "a **c** d");

  assert.equal(await offScreen(6), true);
  await page.keyboard.press("Backspace");
  assert.equal(await lastLine(), "a **b** d");

  assert.equal(await offScreen(2), true);
  await page.keyboard.press("ArrowRight");
  await page.keyboard.type("x");
  assert.equal(await lastLine(), "a **xbc** d");
  assert.deepEqual(errors, []);
});

test("text typed key by key is stored as typed; signs between digits stay on screen; an ended quote stays ended", async () => {
  const { page, errors } = await emptyNote();
  for (const sequence of [
    "2*3*4",
    "price = 10*2*3",
    "we have 2*3*4 apples",
    "a*b*c",
    "2**3",
    "*italic* text",
    "**bold** x",
    "x_1_2",
    "==mark==x",
    "<u>u</u>v",
  ]) {
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Backspace");
    await page.keyboard.type(sequence);
    assert.equal(await markdown(page), sequence);
  }
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.type("*italic* text\nmilk 2*45\nmilk 2*45\nwe bought 2*3*4 apples");
  assert.equal(await markdown(page), "*italic* text\nmilk 2*45\nmilk 2*45\nwe bought 2*3*4 apples");
  const lines = await shown(page);
  assert.deepEqual(lines.slice(0, 1), ["italic text"]);
  assert.ok(
    lines[1].includes("2*45") && lines[2].includes("2*45") && lines[3].includes("2*3*4"),
    JSON.stringify(lines),
  );
  assert.deepEqual(await page.$$eval(".note-editor .md-em", (els) => els.map((el) => el.textContent)), ["italic"]);

  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.type("> quoted");
  await press(page, "Enter", 2);
  await page.keyboard.type("abc");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "> quoted\n\nabc\n");
  assert.deepEqual(errors, []);
});
