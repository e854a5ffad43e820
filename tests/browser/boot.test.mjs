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

test("the notes page takes keys before it fetches the calculator's code, and shows a stored note's results once loaded", async () => {
  const context = await session.browser.newContext();
  await context.addInitScript(() => {
    if (localStorage.getItem("quillet:prefs")) return;
    localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en" }));
    localStorage.setItem("note:Входящие", "Groceries\n2+2\n3*4");
  });
  const page = await session.page("index.html", context);
  await page.waitForFunction(() => {
    const lines = document.querySelectorAll(".note-editor .cm-line");
    return lines[1]?.getAttribute("data-result") === "4" && lines[2]?.getAttribute("data-result") === "12";
  });
  const order = await page.evaluate(() => {
    const engine = performance.getEntriesByType("resource").filter((e) => /\/engine-[^/]*\.js$/.test(e.name));
    return {
      ready: performance.getEntriesByName("quillet-editor-ready")[0]?.startTime ?? null,
      fetched: engine.map((e) => e.startTime),
    };
  });
  assert.notEqual(order.ready, null);
  assert.equal(order.fetched.length, 1, "the calculator's code is fetched once");
  assert.ok(order.fetched[0] >= order.ready, `fetched at ${order.fetched[0]} ms, editor ready at ${order.ready} ms`);
});
