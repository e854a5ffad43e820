// The formatting toolbar and the selection bar in the notes window of the plain
// web page: buttons that keep the selection, pressed states, the table size
// picker, the functions menu, attaching files, overflow into "more", and the
// selection bar's place.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { noteMarkdown as markdown, startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

const emptyNote = (viewport = { width: 1200, height: 800 }) => session.emptyNote({ viewport });

const selection = (page) =>
  page.evaluate(() => {
    const { from, to } = document.querySelector(".note-editor .cm-content").cmTile.view.state.selection.main;
    return [from, to];
  });
const tool = (page, label) => page.locator(`.format-toolbar [aria-label="${label}"]`);

test("toolbar buttons act on the selection, keep it and the focus, and show pressed state", async () => {
  const { page, errors } = await emptyNote();
  await page.keyboard.type("some words");
  await page.keyboard.press("Shift+Home");
  await tool(page, "Bold").click();
  assert.equal(await markdown(page), "**some words**");
  assert.deepEqual(await selection(page), [2, 12]);
  assert.equal(await tool(page, "Bold").getAttribute("aria-pressed"), "true");
  assert.ok(await page.evaluate(() => document.activeElement?.classList.contains("cm-content")));
  // The text-style menu, lit in a heading.
  await page.keyboard.press("End");
  await tool(page, "Headings, code and “clear formatting”").click();
  await page.locator('.format-menu [aria-label="Heading 2"]').click();
  assert.equal(await markdown(page), "## **some words**");
  assert.match(await tool(page, "Headings, code and “clear formatting”").getAttribute("class"), /is-on/);
  await page.keyboard.press("Escape");
  await page.waitForSelector(".format-menu", { state: "detached" });
  // Undo from the toolbar.
  await tool(page, "Undo").click();
  assert.equal(await markdown(page), "**some words**");
  assert.deepEqual(errors, []);
});

test("the table size picker inserts hovered and typed sizes, clamped", async () => {
  const { page } = await emptyNote();
  await tool(page, "Insert a table with calculations").click();
  const cell = page.locator('.size-grid [aria-label="4 × 2"]');
  await cell.hover();
  assert.equal(await page.locator(".size-grid .is-on").count(), 8);
  assert.equal(await page.textContent(".size-label"), "4 × 2");
  await cell.click();
  await page.waitForSelector(".table-block");
  const shape = () =>
    page.$$eval(".table-block", (blocks) =>
      blocks.map((b) => [...b.querySelectorAll("tbody tr")].map((tr) => tr.querySelectorAll("[data-cell]").length)),
    );
  assert.deepEqual(await shape(), [[4, 4]]);

  await page.locator(".note-editor .cm-content").click();
  await page.keyboard.press("Control+End");
  await tool(page, "Insert a table with calculations").click();
  await page.fill(".size-fields label:first-child input", "40");
  await page.fill(".size-fields label:nth-child(2) input", "0");
  await page.click(".size-fields button[type=submit]");
  await page.waitForFunction(() => document.querySelectorAll(".table-block").length === 2);
  // A wide grid draws only the columns near the view: the shape is read from the note's text.
  const tables = [];
  let previous = "";
  for (const line of (await markdown(page)).split("\n")) {
    if (line.startsWith("|") && !previous.startsWith("|")) tables.push([]);
    if (line.startsWith("|")) tables.at(-1).push(line);
    previous = line;
  }
  assert.equal(tables.length, 2);
  const [header, , ...rows] = tables[1];
  assert.deepEqual([header.split("|").length - 2, rows.length], [26, 1]);
});

test("the functions menu inserts a call; a file attached twice gives two links", async () => {
  const { page, errors } = await emptyNote();
  await tool(page, "Functions").click();
  const first = page.locator('.menu [role="menuitem"]').first();
  const label = await first.textContent();
  const name = label.slice(0, label.indexOf("("));
  await first.click();
  assert.ok((await markdown(page)).startsWith(name + "("), await markdown(page));

  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  for (let i = 0; i < 2; i++) {
    const chooser = page.waitForEvent("filechooser");
    await tool(page, "Attach a file or a picture").click();
    await (await chooser).setFiles({ name: "plan.txt", mimeType: "text/plain", buffer: Buffer.from("plan") });
    await page.waitForFunction(
      (n) =>
        (
          document
            .querySelector(".note-editor .cm-content")
            .cmTile.view.state.doc.toString()
            .match(/\(\.files\//g) ?? []
        ).length === n,
      i + 1,
    );
  }
  assert.equal((await markdown(page)).match(/\]\(\.files\/[^)]*plan[^)]*\.txt\)/g).length, 2);
  assert.deepEqual(errors, []);
});

test("groups that do not fit go into 'more' and come back when the window widens", async () => {
  const { page } = await emptyNote({ width: 1200, height: 700 });
  assert.equal(await page.locator(".format-toolbar > .format-group").count(), 4);
  await page.setViewportSize({ width: 420, height: 700 });
  await page.waitForSelector(".format-more");
  const shown = await page.locator(".format-toolbar > .format-group:not(.format-more)").count();
  assert.ok(shown < 4);
  await page.click(".format-more button");
  assert.equal(await page.locator(".format-overflow > .format-group").count(), 4 - shown);
  assert.equal(await page.locator('.format-overflow [aria-label="Functions"]').count(), 1);
  await page.setViewportSize({ width: 1200, height: 700 });
  await page.waitForSelector(".format-more", { state: "detached" });
  assert.equal(await page.locator(".format-overflow").count(), 0);
  assert.equal(await page.locator(".format-toolbar > .format-group").count(), 4);
});

test("the selection bar stands above a selection, and below it near the top", async () => {
  const { page } = await emptyNote();
  await page.keyboard.type("first line\n\n\n\nfifth line");
  await page.keyboard.press("Shift+Home");
  const bar = page.locator(".selection-bar");
  await bar.waitFor();
  const line = await page.locator(".note-editor .cm-line").nth(4).boundingBox();
  let box = await bar.boundingBox();
  assert.ok(box.y + box.height <= line.y, `bar ${JSON.stringify(box)} line ${JSON.stringify(line)}`);
  await bar.locator('[aria-label="Italic"]').click();
  assert.equal(await markdown(page), "first line\n\n\n\n*fifth line*");
  assert.equal(await bar.locator('[aria-label="Italic"]').getAttribute("aria-pressed"), "true");

  await page.keyboard.press("Control+Home");
  await page.keyboard.press("Shift+End");
  await page.waitForFunction(() => {
    const bar = document.querySelector(".selection-bar")?.getBoundingClientRect();
    const line = document.querySelector(".note-editor .cm-line")?.getBoundingClientRect();
    return bar && line && bar.top >= line.bottom;
  });
  box = await bar.boundingBox();
  const first = await page.locator(".note-editor .cm-line").first().boundingBox();
  assert.ok(box.y >= first.y + first.height);
  // A click in the text takes the bar away with the selection.
  await page.locator(".note-editor .cm-line").nth(2).click();
  await bar.waitFor({ state: "detached" });
});

const functionsButton = (page) => page.locator('.format-toolbar button[aria-haspopup="menu"]:not(.fmt-color-more)');

/** The open menu and its entries as boxes, with the menu's scroll sizes. */
const menuLayout = (page) =>
  page.$eval(".menu", (menu) => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    return {
      menu: box(menu),
      entries: [...menu.querySelectorAll('[role="menuitem"]')].map((entry) => ({
        ...box(entry),
        text: entry.textContent,
      })),
      scrollWidth: menu.scrollWidth,
      clientWidth: menu.clientWidth,
      scrollHeight: menu.scrollHeight,
      clientHeight: menu.clientHeight,
    };
  });

for (const [language, first] of [
  ["en", /^SUM\(/],
  ["ru", /^СУММ\(/],
]) {
  test(`the functions menu has one entry per line inside the window, scrolling down when short (${language})`, async () => {
    for (const viewport of [
      { width: 1000, height: 700 },
      { width: 700, height: 260 },
    ]) {
      const { page, errors } = await session.emptyNote({ viewport, prefs: { language } });
      await functionsButton(page).click();
      await page.waitForSelector(".menu");
      const layout = await menuLayout(page);
      const what = `${JSON.stringify(viewport)}: ${JSON.stringify(layout)}`;
      assert.equal(layout.entries.length, 12, what);
      assert.match(layout.entries[0].text, first, what);
      // No sideways scrolling, the menu inside the window by 8 px.
      assert.ok(layout.scrollWidth <= layout.clientWidth, what);
      assert.ok(layout.menu.left >= 8 && layout.menu.right <= viewport.width - 8, what);
      assert.ok(layout.menu.top >= 8 && layout.menu.bottom <= viewport.height - 8, what);
      // One entry under the other, each as wide as the menu's inside.
      for (const [i, entry] of layout.entries.entries()) {
        assert.ok(entry.left >= layout.menu.left && entry.right <= layout.menu.right, what);
        if (i > 0) assert.ok(entry.top >= layout.entries[i - 1].bottom - 1, what);
      }
      const last = page.locator('.menu [role="menuitem"]').last();
      if (viewport.height < 300) {
        assert.ok(layout.scrollHeight > layout.clientHeight, what);
        await last.scrollIntoViewIfNeeded();
        const box = await last.boundingBox();
        assert.ok(box.y >= layout.menu.top && box.y + box.height <= layout.menu.bottom + 1, what);
      }
      const label = await last.textContent();
      await last.click();
      await page.waitForSelector(".menu", { state: "detached" });
      assert.ok((await markdown(page)).startsWith(label.slice(0, label.indexOf("(") + 1)), await markdown(page));
      assert.deepEqual(errors, []);
      await page.context().close();
    }
  });
}

test("the toolbar's labels and tooltips follow a language switch at once", async () => {
  const { page, errors } = await emptyNote();
  const titles = () =>
    page.$$eval(".format-toolbar button", (buttons) =>
      buttons.map((b) => [b.getAttribute("aria-label"), b.getAttribute("title")]),
    );
  const english = await titles();
  assert.ok(
    english.some(([, title]) => title === "Bold (Ctrl+B)"),
    JSON.stringify(english),
  );
  assert.ok(
    english.some(([label]) => label === "Functions"),
    JSON.stringify(english),
  );

  const switchTo = async (name) => {
    await page.click("button[aria-label=Settings], button[aria-label=Настройки]");
    await page.click('.settings-nav button:text-is("General"), .settings-nav button:text-is("Основные")');
    await page.click(`.segmented[role=radiogroup] button:text-is("${name}")`);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".settings", { state: "detached" });
  };
  await switchTo("Русский");
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".format-toolbar button")].some((b) => b.title === "Жирный (Ctrl+B)"),
  );
  const russian = await titles();
  assert.equal(russian.length, english.length);
  for (const [i, [label, title]] of russian.entries()) {
    // Every button that had an English label or tooltip has another one now.
    if (english[i][0]) assert.notEqual(label, english[i][0], JSON.stringify(russian));
    if (english[i][1]) assert.notEqual(title, english[i][1], JSON.stringify(russian));
  }
  assert.ok(
    russian.some(([label]) => label === "Функции"),
    JSON.stringify(russian),
  );
  assert.equal(await page.getAttribute(".format-toolbar", "aria-label"), "Форматирование");
  await functionsButton(page).click();
  assert.match(await page.locator('.menu [role="menuitem"]').first().textContent(), /^СУММ\(/);
  await page.keyboard.press("Escape");

  await switchTo("English");
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".format-toolbar button")].some((b) => b.title === "Bold (Ctrl+B)"),
  );
  assert.deepEqual(await titles(), english);
  assert.deepEqual(errors, []);
});
