// Pin mode in the plain web page: with no host to move the window, pinning changes only the
// preference and the sidebar.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

test("pinning and unpinning change only the preference and the sidebar, without errors", async () => {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 640 } });
  await context.addInitScript(() => {
    if (localStorage.getItem("quillet:prefs")) return;
    localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en" }));
    localStorage.setItem("quillet:sidebar-open", "true");
  });
  const page = await session.page("index.html", context);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  // Loads the plain page cannot make (rates, icons) are not pin mode's.
  page.on(
    "console",
    (m) => m.type() === "error" && !/^Failed to load resource/.test(m.text()) && errors.push(m.text()),
  );
  await page.waitForSelector(".sidebar");
  const state = () =>
    page.evaluate(() => ({
      pinned: JSON.parse(localStorage.getItem("quillet:prefs")).pinned,
      list: document.querySelector(".sidebar") !== null,
      places: JSON.parse(localStorage.getItem("quillet:pin-places")),
    }));

  await page.click(".pin-tool");
  await page.waitForSelector(".pin-tool[aria-pressed=true]");
  assert.deepEqual(await state(), {
    pinned: true,
    list: false,
    places: { usual: null, pinned: null, pinnedFor: null, listBefore: true },
  });

  await page.click(".pin-tool");
  await page.waitForSelector(".pin-tool[aria-pressed=false]");
  assert.deepEqual((await state()).pinned, false);
  assert.equal((await state()).list, true);
  assert.deepEqual(errors, []);
});
