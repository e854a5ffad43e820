import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

test("the plain web page boots the UI with no page errors", async () => {
  const errors = [];
  const page = await session.page();
  page.on("pageerror", (e) => errors.push(e.message));
  await page.waitForSelector("#root > *");
  assert.equal(await page.title(), "Quillet");
  assert.deepEqual(errors, []);
});
