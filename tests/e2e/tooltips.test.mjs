// Tooltips in the app are the page's own: they open after the pointer rests on a control, and a
// click (the first one after start included) acts at once, with no tooltip left over the menu it
// opens.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { App, findWindows, waitFor, windowInfo } from "./lib/app.mjs";

let app;
before(async () => {
  app = new App();
  await app.ready("main");
  await waitFor(() => app.eval("main", "return document.querySelector('.tabs .tab-tool') !== null"), {
    what: "the tab bar",
  });
});
after(async () => app?.stop());

/** Moves the real pointer to the middle of the element the selector finds. */
async function pointAt(selector) {
  const box = await app.eval(
    "main",
    `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
  );
  const [win] = findWindows("Quillet");
  const origin = await app.pageOrigin(win);
  execFileSync("xdotool", ["mousemove", String(Math.round(origin.x + box.x)), String(Math.round(origin.y + box.y))]);
}

const tooltip = () => app.eval("main", "return document.querySelector('.kit-tooltip')?.textContent ?? null");

test("a resting pointer opens the page's tooltip; the first click acts and closes it", async () => {
  await pointAt(".tabs .tab-tool");
  const text = await waitFor(tooltip, { what: "the tooltip" });
  assert.match(text, /Notes|Заметки/);
  assert.equal(await app.eval("main", "return document.querySelector('.tabs .tab-tool').hasAttribute('title')"), false);
  execFileSync("xdotool", ["click", "1"]);
  await waitFor(() => app.eval("main", "return document.querySelector('.sidebar') !== null"), { what: "the sidebar" });
  assert.equal(await tooltip(), null);
});

test("a click that opens a menu leaves no tooltip over it", async () => {
  await pointAt(".sidebar .icon-button");
  await waitFor(tooltip, { what: "the tooltip" });
  execFileSync("xdotool", ["click", "1"]);
  await waitFor(() => app.eval("main", "return document.querySelector('[role=menu]') !== null"), { what: "the menu" });
  await sleep(1000);
  assert.equal(await tooltip(), null);
  execFileSync("xdotool", ["key", "Escape"]);
});
