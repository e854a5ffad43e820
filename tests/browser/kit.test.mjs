import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { rolldown } from "rolldown";
import { startSession } from "./lib/harness.mjs";

let session;
let kitScript;
before(async () => {
  session = await startSession();
  const bundle = await rolldown({
    input: path.join(import.meta.dirname, "fixtures/kitMenu.tsx"),
    transform: { define: { "process.env.NODE_ENV": '"production"' }, jsx: "react-jsx" },
    logLevel: "silent",
  });
  const { output } = await bundle.generate({ format: "iife", name: "quilletKit" });
  kitScript = output[0].code;
});
after(async () => {
  for (const page of pages.values()) await page.context().close();
  await session?.close();
});

// One app page per system colour scheme, shared by the tests; each test resets what it changes.
const pages = new Map();
async function appPage(colorScheme = "light") {
  if (!pages.has(colorScheme)) {
    const context = await session.browser.newContext({ viewport: { width: 800, height: 600 }, colorScheme });
    const page = await session.page("index.html", context);
    await page.waitForSelector("#root > *");
    await page.addScriptTag({ content: kitScript });
    pages.set(colorScheme, page);
  }
  return pages.get(colorScheme);
}

/** Theme colours as the page paints them: each variable resolved through a probe element. */
function probeTheme(page, theme) {
  return page.evaluate((theme) => {
    const root = document.documentElement;
    if (theme === null) root.removeAttribute("data-theme");
    else root.setAttribute("data-theme", theme);
    const probe = document.createElement("div");
    document.body.append(probe);
    const paint = (v) => {
      probe.style.backgroundColor = `var(${v})`;
      return getComputedStyle(probe).backgroundColor;
    };
    const out = {
      bg: paint("--bg"),
      accent: paint("--accent"),
      fill: paint("--fill"),
      page: getComputedStyle(root).backgroundColor,
      scheme: getComputedStyle(root).colorScheme,
    };
    probe.remove();
    return out;
  }, theme);
}

const light = { bg: "rgb(253, 253, 252)", accent: "rgb(46, 125, 91)", scheme: "light" };
const dark = { bg: "rgb(28, 28, 30)", accent: "rgb(111, 207, 159)", scheme: "dark" };

for (const [system, theme, expected] of [
  ["light", null, light],
  ["light", "light", light],
  ["light", "dark", dark],
  ["dark", null, dark],
  ["dark", "system", dark],
  ["dark", "light", light],
  ["dark", "dark", dark],
]) {
  test(`with the system ${system} and data-theme ${theme ?? "absent"} the page is ${expected.scheme}`, async () => {
    const page = await appPage(system);
    const got = await probeTheme(page, theme);
    await probeTheme(page, null);
    assert.equal(got.bg, expected.bg);
    assert.equal(got.page, expected.bg);
    assert.equal(got.accent, expected.accent);
    assert.equal(got.scheme, expected.scheme);
    // The quiet fill is mixed from the active set, so it sits just off the background.
    assert.notEqual(got.fill, got.bg);
  });
}

test("a calculation line paints its value, an error, or nothing", async () => {
  const page = await appPage();
  const painted = await page.evaluate(() => {
    const line = (attrs) => {
      const el = document.createElement("div");
      el.className = "cm-line";
      for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
      document.body.append(el);
      const after = getComputedStyle(el, "::after");
      const seen = { content: after.content, color: after.color, cursor: after.cursor, opacity: after.opacity };
      el.remove();
      return seen;
    };
    // A tenth transparent through the colour itself, so no result needs a surface of its own.
    const tinted = (color) => {
      const el = document.createElement("div");
      el.style.color = `color-mix(in srgb, ${color} 90%, transparent)`;
      document.body.append(el);
      const seen = getComputedStyle(el).color;
      el.remove();
      return seen;
    };
    return {
      accent: tinted("rgb(46, 125, 91)"),
      errorColor: tinted("rgb(198, 40, 40)"),
      value: line({ "data-result": "42", "data-copy": "42" }),
      error: line({ "data-result": "cycle" }),
      plain: line({ "data-result": "15", "data-copy": "15", "data-plain": "" }),
    };
  });
  assert.equal(painted.value.content, '"  = 42"');
  assert.equal(painted.value.color, painted.accent);
  assert.equal(painted.value.cursor, "pointer");
  assert.equal(painted.error.content, '"  — cycle"');
  assert.equal(painted.error.color, painted.errorColor);
  assert.equal(painted.error.cursor, "default");
  assert.deepEqual([painted.value.opacity, painted.error.opacity], ["1", "1"]);
  assert.equal(painted.plain.content, "none");
});

async function menuPage(x, y) {
  const page = await appPage();
  await page.evaluate(([x, y]) => (window.menuLog = quilletKit.openMenu(x, y)), [x, y]);
  await page.waitForSelector(".menu");
  return page;
}

const menuBox = (page) =>
  page.evaluate(() => {
    const r = document.querySelector(".menu")?.getBoundingClientRect();
    return r && { left: r.left, top: r.top, right: innerWidth - r.right, bottom: innerHeight - r.bottom };
  });

for (const [where, x, y, check] of [
  ["near the right edge", 795, 100, (b) => assert.equal(b.right, 8)],
  ["near the bottom edge", 100, 597, (b) => assert.equal(b.bottom, 8)],
  ["at the bottom right corner", 799, 599, (b) => assert.deepEqual([b.right, b.bottom], [8, 8])],
  ["where it fits", 100, 120, (b) => assert.deepEqual([b.left, b.top], [100, 120])],
]) {
  test(`a context menu opened ${where} stays whole 8 px inside the window`, async () => {
    const page = await menuPage(x, y);
    const box = await menuBox(page);
    check(box);
    for (const side of ["left", "top", "right", "bottom"]) assert.ok(box[side] >= 8, `${side} ${box[side]}`);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".menu", { state: "detached" });
  });
}

for (const [how, act] of [
  ["Escape", (page) => page.keyboard.press("Escape")],
  ["a press outside", (page) => page.mouse.click(20, 20)],
]) {
  test(`${how} closes the context menu`, async () => {
    const page = await menuPage(300, 200);
    await act(page);
    await page.waitForSelector(".menu", { state: "detached" });
    assert.deepEqual(await page.evaluate(() => window.menuLog), ["close"]);
  });
}

test("choosing an item closes the menu, then runs it; a press inside does not close it", async () => {
  const page = await menuPage(300, 200);
  const item = page.getByRole("menuitem", { name: /Delete/ });
  await item.hover();
  await page.mouse.down();
  assert.ok(await page.$(".menu"));
  await page.mouse.up();
  await page.waitForSelector(".menu", { state: "detached" });
  assert.deepEqual(await page.evaluate(() => window.menuLog), ["close", "run delete"]);
});
