// Completion in the notes window of the plain web page: the slash menu, line
// references after "@", variable names, and Enter that accepts only from an
// open list.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { noteMarkdown as markdown, startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

const LIST = ".cm-tooltip-autocomplete li";
/** The open list's rows: label and detail. */
const rows = (page) =>
  page.$$eval(LIST, (items) =>
    items.map((li) => [
      li.querySelector(".cm-completionLabel")?.textContent ?? "",
      li.querySelector(".cm-completionDetail")?.textContent ?? "",
    ]),
  );

/** Types and waits for the list to show (and to be past the moment it ignores keys). */
async function typeForList(page, text) {
  await page.keyboard.type(text);
  await page.waitForSelector(LIST);
  await page.waitForTimeout(150);
}

async function listClosed(page) {
  await page.waitForFunction((sel) => !document.querySelector(sel), LIST);
}

test("the slash menu offers nine entries, filters, closes on other characters and runs its entries", async () => {
  const { page, errors } = await session.emptyNote();
  await typeForList(page, "/");
  const all = await rows(page);
  assert.equal(all.length, 9);
  assert.deepEqual(all[0], ["Plain text", "a plain paragraph"]);
  assert.deepEqual(all[8], ["Divider", "---"]);
  await typeForList(page, "head");
  assert.ok((await rows(page)).every(([label]) => label.startsWith("Heading")));
  await page.keyboard.type("-");
  await listClosed(page);
  assert.equal(await markdown(page), "/head-");

  // A heading.
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await typeForList(page, "/heading 2");
  await page.keyboard.press("Enter");
  await page.keyboard.type("Title");
  assert.equal(await markdown(page), "## Title");

  // A divider, with the cursor on the line below it.
  await page.keyboard.press("Enter");
  await typeForList(page, "/divi");
  await page.keyboard.press("Enter");
  await page.keyboard.type("after");
  assert.equal(await markdown(page), "## Title\n---\nafter");

  // A numbered item that continues the list above.
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.type("3. Apples\n");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "3. Apples\n");
  await typeForList(page, "/numb");
  await page.keyboard.press("Enter");
  await page.keyboard.type("Pears");
  assert.equal(await markdown(page), "3. Apples\n4. Pears");

  // A 3 × 3 grid that takes the focus.
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  await typeForList(page, "/table");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".table-block");
  await page.waitForFunction(() => document.activeElement?.classList.contains("key-catcher"));
  const grid = await page.$$eval(".table-block tbody tr", (trs) =>
    trs.map((tr) => tr.querySelectorAll("[data-cell]").length),
  );
  assert.deepEqual(grid, [3, 3, 3]);
  assert.deepEqual(errors, []);
});

test("'@' offers value lines with their values and inserts a chip; a variable completes from two letters", async () => {
  const { page, errors } = await session.emptyNote();
  await page.keyboard.type("Rent: 500\nFood: 20\nnote\n");
  await typeForList(page, "= @");
  assert.deepEqual(await rows(page), [
    ["Food", "20"],
    ["Rent", "500"],
  ]);
  await typeForList(page, "Re");
  assert.deepEqual(await rows(page), [["Rent", "500"]]);
  await page.keyboard.press("Enter");
  await listClosed(page);
  assert.equal(await markdown(page), "Rent: 500 <!--#1-->\nFood: 20\nnote\n= {@1}");
  assert.equal(await page.locator(".note-editor .cm-chip").textContent(), "Rent");

  // A variable by name.
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  await page.keyboard.press("Tab");
  assert.match(await markdown(page), /^Rent: 500 <!--#1 var-->\n/);
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" + ");
  await page.keyboard.type("r");
  await page.waitForTimeout(300);
  assert.equal(await page.$(LIST), null);
  await typeForList(page, "e");
  assert.deepEqual(await rows(page), [["Rent", "500"]]);
  await page.keyboard.press("Tab");
  assert.match(await markdown(page), /\n= \{@1\} \+ \{@1\}$/);
  assert.deepEqual(errors, []);
});

test("the selected row stays in view as the keys move it through a long list", async () => {
  const { page, errors } = await session.emptyNote();
  await page.keyboard.type(Array.from({ length: 40 }, (_, i) => `Item ${i + 1}: ${i + 1}`).join("\n") + "\n");
  await typeForList(page, "= @");
  /** The selected row's label, and whether the list shows all of it. */
  const selected = () =>
    page.$eval(".cm-tooltip-autocomplete ul", (list) => {
      const row = list.querySelector("[aria-selected]");
      const outer = list.getBoundingClientRect();
      const own = row.getBoundingClientRect();
      return [
        row.querySelector(".cm-completionLabel").textContent,
        own.top >= outer.top - 1 && own.bottom <= outer.bottom + 1,
      ];
    });
  const afterFrames = () =>
    page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const [first] = await selected();
  // One row at a time past the rows drawn at first: each press selects a new row, and it shows.
  const passed = [first];
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press("ArrowDown");
    await afterFrames();
    const [shown, inView] = await selected();
    assert.ok(inView, `after ArrowDown ${i + 1}: ${shown} is out of view`);
    passed.push(shown);
  }
  assert.equal(new Set(passed).size, passed.length, `a row came twice: ${passed}`);
  const moves = [
    ["PageDown", 1, null],
    ["ArrowUp", 3, null],
    ["PageUp", 5, first],
  ];
  for (const [key, times, label] of moves) {
    for (let i = 0; i < times; i++) await page.keyboard.press(key);
    await afterFrames();
    const [shown, inView] = await selected();
    if (label) assert.equal(shown, label, key);
    assert.ok(inView, `after ${key}: ${shown} is out of view`);
  }
  assert.deepEqual(errors, []);
});

test("Enter without an open list makes a new line", async () => {
  const { page } = await session.emptyNote();
  await page.keyboard.type("- item");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "- item\n- ");
  await page.keyboard.type("/");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "- item\n- /\n- ");
});
