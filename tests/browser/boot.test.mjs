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

test("each window's page loads its own root with its first scripts, and the quick-entry page none of the notes window's code", async () => {
  const scripts = async (address) => {
    const page = await session.page(address);
    await page.waitForSelector("#root > *");
    const loaded = await page.evaluate(() => {
      const boot = performance.getEntriesByName("quillet-boot")[0].startTime;
      return performance
        .getEntriesByType("resource")
        .filter((e) => e.initiatorType === "script" || /\.js$/.test(e.name))
        .map((e) => ({
          name: e.name.slice(e.name.lastIndexOf("/") + 1),
          bytes: e.decodedBodySize,
          afterBoot: e.startTime > boot,
        }));
    });
    await page.context().close();
    return {
      names: loaded.map((s) => s.name),
      later: loaded.filter((s) => s.afterBoot && !s.name.startsWith("engine-")).map((s) => s.name),
      bytes: loaded.reduce((sum, s) => sum + s.bytes, 0),
    };
  };
  const notes = await scripts("index.html");
  const quick = await scripts("quick.html");
  assert.ok(
    notes.names.some((n) => n.startsWith("MainWindow-")),
    `the notes page loads its root: ${notes.names}`,
  );
  assert.deepEqual(notes.later, [], "the notes page fetches no script for its first paint after its scripts ran");
  assert.deepEqual(quick.later, [], "the quick-entry page fetches no script for its first paint after its scripts ran");
  assert.ok(!quick.names.some((n) => n.startsWith("MainWindow-")), `quick entry loaded ${quick.names}`);
  assert.ok(
    quick.bytes < 0.75 * notes.bytes,
    `quick entry loads ${quick.bytes} bytes of script, the notes page ${notes.bytes}`,
  );
});
