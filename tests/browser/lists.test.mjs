// Lists in the notes window of the plain web page: continuation by Enter, an
// empty item moved out, renumbering after a deletion and after Tab.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { noteMarkdown as markdown, startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

test("Enter continues a list, and on an empty item moves it out and then ends the list", async () => {
  const { page, errors } = await session.emptyNote();
  await page.keyboard.type("- apples");
  await page.keyboard.press("Enter");
  await page.keyboard.type("pears");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  await page.keyboard.type("green");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "- apples\n- pears\n  - green\n  - ");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "- apples\n- pears\n  - green\n- ");
  await page.keyboard.press("Enter");
  assert.equal(await markdown(page), "- apples\n- pears\n  - green\n");
  await page.keyboard.type("done");
  assert.equal(await markdown(page), "- apples\n- pears\n  - green\ndone");
  assert.deepEqual(errors, []);
});

test("numbers follow a deleted item and an item nested by Tab", async () => {
  const { page, errors } = await session.emptyNote();
  await page.keyboard.type("1. one");
  await page.keyboard.press("Enter");
  await page.keyboard.type("two");
  await page.keyboard.press("Enter");
  await page.keyboard.type("three");
  await page.keyboard.press("Enter");
  await page.keyboard.type("four");
  assert.equal(await markdown(page), "1. one\n2. two\n3. three\n4. four");
  // Delete the second line whole.
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("End");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("Backspace");
  assert.equal(await markdown(page), "1. one\n2. three\n3. four");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Tab");
  assert.equal(await markdown(page), "1. one\n2. three\n  3. four");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Tab");
  assert.equal(await markdown(page), "1. one\n  2. three\n  3. four");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await markdown(page), "1. one\n2. three\n  3. four");
  assert.deepEqual(errors, []);
});
