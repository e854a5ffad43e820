import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const shots = path.join(root, "test-results/screenshots");

let session;
before(async () => {
  session = await startSession();
  mkdirSync(shots, { recursive: true });
});
after(async () => session?.close());

/** A notes window in a fresh browser profile with the given stored preferences. */
async function notesWindow(prefs = {}, { width = 1000, height = 640 } = {}) {
  const context = await session.browser.newContext({ viewport: { width, height } });
  await context.addInitScript((stored) => {
    if (!localStorage.getItem("quillet:prefs")) {
      localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, ...stored }));
    }
  }, prefs);
  const page = await session.page("index.html", context);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.waitForSelector(".tabs [role=tab], .tabs .tab-switch");
  return { page, errors };
}

const rowNames = (page, within = ".note-list") =>
  page.$$eval(`${within} .note-item .note-name`, (els) => els.map((e) => e.textContent));
const tabNames = (page) => page.$$eval(".tabs [role=tab] .tab-name", (els) => els.map((e) => e.textContent));

async function dragOnto(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2 + 8, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 5 });
  await page.mouse.up();
}

test("notes and a group are made, a note dragged into the group, pinned, trashed and restored", async () => {
  const { page, errors } = await notesWindow({ language: "en" });
  await page.click("button[aria-label=Notes]");
  await page.waitForSelector(".sidebar");

  // A new note from the sidebar opens its name field in the list.
  await page.click(".sidebar-new-top");
  await page.fill(".sidebar input.name-field", "Budget");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => [...document.querySelectorAll(".tab-name")].some((e) => e.textContent === "Budget"));
  await page.keyboard.type("rent = 500\nrent * 2");

  await page.click(".sidebar .icon-button[title^=More]");
  await page.click("[role=menuitem]:has-text('New group')");
  await page.fill(".sidebar input.group-name", "Work");
  await page.keyboard.press("Enter");
  const work = await page.waitForSelector(".group-head:has-text('Work')");

  await dragOnto(page, await page.$(".note-list .note-item:has-text('Budget')"), work);
  await page.waitForSelector(".group-notes .note-item:has-text('Budget')");
  assert.deepEqual(await tabNames(page), ["Inbox", "Budget"]);
  assert.match(await page.getAttribute(".tab:has-text('Budget')", "title"), /Group “Work”/);

  await page.click(".note-item:has-text('Budget')", { button: "right" });
  await page.click(".note-menu [role=menuitem]:has-text('Pin')");
  await page.waitForSelector(".pinned-tiles .note-item:has-text('Budget')");
  assert.deepEqual(await rowNames(page, ".pinned-tiles"), ["Inbox", "Budget"]);

  await page.focus(".pinned-tiles .note-item:has-text('Budget')");
  await page.keyboard.press("Delete");
  await page.click("[role=alertdialog] button.is-danger");
  await page.waitForFunction(() => !document.querySelector(".note-list").textContent.includes("Budget"));
  assert.deepEqual(await tabNames(page), ["Inbox"]);

  await page.click(".trash-head[aria-label=Trash]");
  await page.click(".trash-list .trash-restore");
  // Restored at the top level, with its text.
  await page.waitForSelector(".note-list > .note-item:has-text('Budget')");
  await page.click(".note-list > .note-item:has-text('Budget')");
  await page.waitForFunction(() => document.querySelector(".cm-content")?.textContent.includes("rent * 2"));
  assert.deepEqual(errors, []);
});

test("tabs switch and close with the keyboard", async () => {
  const { page } = await notesWindow({ language: "en" });
  for (const name of ["Alpha", "Beta"]) {
    await page.keyboard.press("Control+KeyN");
    await page.fill("input.tab-input", name);
    await page.keyboard.press("Enter");
    await page.waitForSelector(`.tab.tab-active:has-text('${name}')`);
  }
  assert.deepEqual(await tabNames(page), ["Inbox", "Alpha", "Beta"]);

  await page.keyboard.press("Control+KeyP");
  await page.keyboard.type("alp");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".tab.tab-active:has-text('Alpha')");

  await page.keyboard.press("Control+KeyW");
  await page.waitForSelector(".tab.tab-active:has-text('Beta')");
  assert.deepEqual(await tabNames(page), ["Inbox", "Beta"]);
  await page.keyboard.press("Control+KeyW");
  await page.waitForSelector(".tab.tab-active:has-text('Inbox')");
  // The Inbox's tab stays: the key now only hides the window.
  await page.keyboard.press("Control+KeyW");
  assert.deepEqual(await tabNames(page), ["Inbox"]);
});

test("the dark theme and the zoom apply, and the zoom keys change them", async () => {
  const { page } = await notesWindow({ language: "en", theme: "dark", zoom: 115 });
  const look = () =>
    page.evaluate(() => ({
      theme: document.documentElement.getAttribute("data-theme"),
      zoom: getComputedStyle(document.documentElement).getPropertyValue("--zoom").trim(),
      background: getComputedStyle(document.body).backgroundColor,
    }));
  const dark = await look();
  assert.equal(dark.theme, "dark");
  assert.equal(dark.zoom, "1.15");
  const [r, g, b] = dark.background.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 200, `a dark background, not ${dark.background}`);

  await page.keyboard.press("Control+Equal");
  assert.equal((await look()).zoom, "1.3");
  await page.keyboard.press("Control+Digit0");
  assert.equal((await look()).zoom, "1");
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quillet:prefs")).zoom);
  assert.equal(stored, 100);
});

test("a window 600 px wide shows the compact tab bar, 601 px the full one", async () => {
  for (const [width, compact] of [
    [600, true],
    [601, false],
  ]) {
    const { page } = await notesWindow({ language: "en" }, { width });
    const nav = await page.waitForSelector("nav.tabs");
    assert.equal(await nav.evaluate((el) => el.classList.contains("is-compact")), compact, `${width} px`);
    assert.equal((await page.$$(".tab-switch")).length, compact ? 1 : 0);
    await page.context().close();
  }
});

for (const [language, theme] of [
  ["en", "light"],
  ["en", "dark"],
  ["ru", "light"],
  ["ru", "dark"],
]) {
  test(`screenshot of the notes window, ${language}, ${theme}`, async () => {
    const { page } = await notesWindow({ language, theme });
    await page.click(".tab-tool[aria-label]:first-child");
    await page.waitForSelector(".sidebar");
    await page.keyboard.press("Control+KeyN");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".cm-content");
    await page.click(".cm-content");
    await page.keyboard.type("price = 120\nprice * 3\n20% of price");
    await page.waitForSelector(".cm-calc-line");
    await page.screenshot({ path: path.join(shots, `notes-window-${language}-${theme}.png`) });
  });
}

test("the save failure bar goes away once the note saves again", async () => {
  const { page, errors } = await notesWindow({ language: "en" });
  // Local storage refuses note writes while the flag is set, as a full storage does.
  await page.evaluate(() => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (window.failNoteWrites && key.startsWith("note:")) throw new DOMException("full", "QuotaExceededError");
      return setItem.call(this, key, value);
    };
    window.failNoteWrites = true;
  });
  await page.waitForSelector(".cm-content");
  await page.click(".cm-content");
  await page.keyboard.type("first words");
  const bar = await page.waitForSelector(".error-bar");
  assert.match(await bar.textContent(), /Could not save “Inbox”/);

  await page.evaluate(() => (window.failNoteWrites = false));
  await page.keyboard.type(" and more");
  await page.waitForSelector(".error-bar", { state: "detached" });
  const stored = await page.evaluate(() =>
    Object.keys(localStorage)
      .filter((k) => k.startsWith("note:"))
      .map((k) => localStorage.getItem(k)),
  );
  assert.ok(
    stored.some((text) => text.includes("first words and more")),
    JSON.stringify(stored),
  );
  assert.deepEqual(errors, []);
});

test("a search that finds many notes draws its hits a page at a time as the list is scrolled", async () => {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 640 } });
  await context.addInitScript(() => {
    if (localStorage.getItem("quillet:prefs")) return;
    localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en" }));
    for (let i = 0; i < 250; i++) localStorage.setItem(`note:Milk ${i}`, `milk ${i}\nbread`);
  });
  const page = await session.page("index.html", context);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.waitForSelector(".tabs [role=tab], .tabs .tab-switch");
  await page.click("button[aria-label=Notes]");
  await page.fill(".sidebar input.search", "milk");
  const drawn = () => page.$$eval(".note-list .search-hit", (els) => els.length);
  await page.waitForFunction(() => document.querySelectorAll(".note-list .search-hit").length > 0);
  assert.equal(await drawn(), 100);
  for (const shown of [200, 250]) {
    await page.$eval(".sidebar .note-list", (list) => list.scrollTo(0, list.scrollHeight));
    await page.waitForFunction((n) => document.querySelectorAll(".note-list .search-hit").length === n, shown);
  }
  await page.fill(".sidebar input.search", "milk 24");
  await page.waitForFunction(() => document.querySelectorAll(".note-list .search-hit").length === 11);
  assert.deepEqual(errors, []);
  await context.close();
});
