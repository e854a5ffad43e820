// What a new user meets in the first minutes, in the plain web page: the make-variable pill
// beside a result, the new-group name field, placeholders that fit, the quick-entry note
// picker and the tag pop-up's quotation marks.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

/** A page of the app in a fresh profile with stored preferences and notes. */
async function open(query, { prefs = {}, notes = null, width = 1000, height = 640 } = {}) {
  const context = await session.browser.newContext({ viewport: { width, height } });
  await context.addInitScript(
    ([stored, seeded]) => {
      if (localStorage.getItem("quillet:prefs")) return;
      localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, ...stored }));
      if (seeded) for (const [key, value] of Object.entries(seeded)) localStorage.setItem(key, value);
    },
    [prefs, notes],
  );
  return session.page(query, context);
}

async function notesWindow(prefs) {
  const page = await open("index.html", { prefs });
  await page.waitForSelector(".note-editor .cm-content");
  return page;
}

test("the make-variable pill stays on its line's row beside the result", async () => {
  const page = await notesWindow({ language: "en" });
  await page.click(".note-editor .cm-content");
  await page.keyboard.press("Control+a");
  await page.keyboard.type("Rent: 1000 * 2\n2+2");
  await page.keyboard.press("ArrowUp");
  await page.waitForSelector(".cm-make-var");
  const rows = await page.evaluate(() => {
    const [labelled, plain] = document.querySelectorAll(".note-editor .cm-line");
    return { labelled: labelled.getBoundingClientRect().height, plain: plain.getBoundingClientRect().height };
  });
  assert.ok(
    rows.labelled < rows.plain * 1.5,
    `the line with the pill is ${rows.labelled} px high, a plain one ${rows.plain}`,
  );
});

test("the new-group name field is one line high", async () => {
  const page = await notesWindow({ language: "en" });
  await page.click("button[aria-label=Notes]");
  await page.click(".sidebar .icon-button[title^=More]");
  await page.click("[role=menuitem]:has-text('New group')");
  const field = await page.waitForSelector(".sidebar input.group-name");
  const { height } = await field.boundingBox();
  assert.ok(height < 32, `the field is ${height} px high`);
});

/** Whether an input's placeholder fits its text box, measured with the placeholder's own font. */
const placeholderFits = (page, selector) =>
  page.$eval(selector, (input) => {
    const style = getComputedStyle(input, "::placeholder");
    const box = getComputedStyle(input);
    const context = document.createElement("canvas").getContext("2d");
    context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const width = context.measureText(input.placeholder).width;
    const room = input.clientWidth - parseFloat(box.paddingLeft) - parseFloat(box.paddingRight);
    return { fits: width <= room, width, room, text: input.placeholder };
  });

// Two notes, so the quick-entry window shows its note picker beside the input.
const twoNotes = {
  "note:Входящие": "",
  "note:Shopping list": "milk",
};

for (const language of ["en", "ru"]) {
  test(`placeholders fit at the default sizes (${language})`, async () => {
    const page = await notesWindow({ language });
    await page.click(".tabs .tab-tool");
    const search = await placeholderFits(page, ".sidebar input.search");
    assert.ok(search.fits, JSON.stringify(search));

    const quick = await open("index.html?quick", { prefs: { language }, notes: twoNotes, width: 620, height: 64 });
    await quick.waitForSelector(".quick-input");
    const entry = await placeholderFits(quick, ".quick-input");
    assert.ok(entry.fits, JSON.stringify(entry));
  });
}

test("the quick-entry note picker is drawn by the kit, not by the system", async () => {
  const page = await open("index.html?quick", { prefs: { language: "en" }, notes: twoNotes, width: 620, height: 64 });
  const picker = await page.waitForSelector(".quick-target");
  const look = await picker.evaluate((el) => {
    const style = getComputedStyle(el);
    return { appearance: style.appearance, radius: style.borderTopLeftRadius, image: style.backgroundImage };
  });
  assert.equal(look.appearance, "none");
  assert.equal(look.radius, "999px");
  assert.match(look.image, /svg/, "a chevron drawn by the style sheet");
});

test("the English tag pop-up quotes the note's name with English marks", async () => {
  const page = await notesWindow({ language: "en" });
  await page.click(".tabs .tab-tool");
  await page.click(".sidebar .note-item", { button: "right" });
  await page.click(".note-menu .tag-chip:has-text('+ new')");
  const title = await page.textContent(".tag-editor-title");
  assert.match(title, /^Tags of “.+”$/);
});
