import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { rolldown } from "rolldown";
import { startSession } from "./lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "../..");

let session;
let platformScript;
before(async () => {
  session = await startSession();
  // The platform object as one script that a page of the served origin can load, so two tabs
  // can talk through the real module without any test hook in the app itself.
  const bundle = await rolldown({ input: path.join(root, "ui/src/platform/platform.ts"), logLevel: "silent" });
  const { output } = await bundle.generate({ format: "iife", name: "quilletPlatform" });
  platformScript = output[0].code;
});
after(async () => session?.close());

for (const [address, kind] of [
  ["index.html", "main"],
  ["index.html?quick", "quick"],
  ["index.html?preview", "preview"],
  ["index.html?lang=en", "main"],
  ["quick.html", "quick"],
  ["preview.html", "preview"],
]) {
  test(`the page ${address} is the ${kind} window`, async () => {
    const page = await session.page(address);
    const main = await page.waitForSelector("[data-window-kind]");
    assert.equal(await main.getAttribute("data-window-kind"), kind);
  });
}

test("a note written in one tab reaches the other tab, not the sender", async () => {
  const context = await session.browser.newContext();
  const [writer, reader] = [await session.page("index.html", context), await session.page("index.html", context)];
  for (const page of [writer, reader]) {
    await page.addScriptTag({ content: platformScript });
    await page.evaluate(() => {
      window.heard = [];
      window.quilletPlatform.currentPlatform().onNoteChanged((id) => window.heard.push(id));
    });
  }
  await writer.evaluate(async () => {
    const platform = window.quilletPlatform.currentPlatform();
    await platform.writeNote("Work/Plan", "2 + 2");
    await platform.notifyNoteChanged("Work/Plan");
  });
  await reader.waitForFunction(() => window.heard.length > 0);
  assert.deepEqual(await reader.evaluate(() => window.heard), ["Work/Plan"]);
  assert.equal(await reader.evaluate(() => window.quilletPlatform.currentPlatform().readNote("Work/Plan")), "2 + 2");
  // The reader answers, so once the writer hears that, its own message would have arrived too.
  await reader.evaluate(() => window.quilletPlatform.currentPlatform().notifyNoteChanged("Reply"));
  await writer.waitForFunction(() => window.heard.length > 0);
  assert.deepEqual(await writer.evaluate(() => window.heard), ["Reply"]);
  await context.close();
});

test("the web page zooms its root element", async () => {
  const page = await session.page("index.html");
  await page.addScriptTag({ content: platformScript });
  const zoom = await page.evaluate(async () => {
    await window.quilletPlatform.currentPlatform().setZoom(1.15);
    return getComputedStyle(document.documentElement).zoom;
  });
  assert.equal(zoom, "1.15");
});
