// The settings panel in the plain web page: recording shortcuts, the controls that store at
// once, the help card without a version or an uninstaller, the notices loaded on demand, and
// the first-run question about error reports.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

const NOTICES = /license-notices/;

/** The notes window with the stored preferences, its settings panel open at a section. */
async function settings(section, prefs = {}) {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 700 } });
  await context.addInitScript((stored) => {
    if (!localStorage.getItem("quillet:prefs"))
      localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true, ...stored }));
  }, prefs);
  const page = await session.page("index.html", context);
  page.notices = [];
  page.on("request", (request) => NOTICES.test(request.url()) && page.notices.push(request.url()));
  await page.waitForSelector(".note-editor .cm-content");
  await page.click("button[aria-label=Settings]");
  await page.click(`.settings-nav button:text-is("${section}")`);
  return page;
}

const storedPrefs = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("quillet:prefs")));
const row = (action) => `.shortcut-row[data-action=${action}]`;

async function record(page, action, keys) {
  await page.click(`${row(action)} .shortcut-key`);
  await page.waitForSelector(`${row(action)} .shortcut-key.is-recording`);
  for (const key of keys) await page.keyboard.press(key);
}

for (const [keys, holder] of [
  ["Control+b", "Bold"],
  ["Control+w", "Close tab"],
]) {
  test(`recording ${keys} for italic is refused: it belongs to ${holder}`, async () => {
    const page = await settings("Shortcuts");
    await record(page, "italic", [keys]);
    const problem = await page.waitForSelector(`${row("italic")} .shortcut-problem`);
    const shown = keys.replace("Control+", "Ctrl+").toUpperCase().replace("CTRL", "Ctrl");
    assert.equal(await problem.textContent(), `${shown} is already used: “${holder}”`);
    assert.deepEqual((await storedPrefs(page)).shortcuts ?? {}, {});
    // The refused press reached nothing else: the panel is open and no tab closed.
    assert.ok(await page.isVisible(".settings"));
  });
}

test("Shift+letter keeps recording, Escape ends it with no change and leaves the panel open", async () => {
  const page = await settings("Shortcuts");
  await record(page, "italic", ["Shift+KeyA"]);
  assert.equal(await page.textContent(`${row("italic")} .shortcut-key`), "Press keys…");
  await page.keyboard.press("Escape");
  assert.equal(await page.textContent(`${row("italic")} .shortcut-key`), "Ctrl+I");
  assert.ok(await page.isVisible(".settings"));
  assert.deepEqual((await storedPrefs(page)).shortcuts ?? {}, {});
  await page.keyboard.press("Escape");
  await page.waitForSelector(".settings", { state: "detached" });
});

test("a recorded combination is stored and shown; “↺” drops the entry and “✕” stores no keys", async () => {
  const page = await settings("Shortcuts");
  await record(page, "bold", ["Control+Alt+KeyJ"]);
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("quillet:prefs")).shortcuts.bold);
  assert.deepEqual((await storedPrefs(page)).shortcuts, { bold: "Mod+Alt+KeyJ" });
  assert.equal(await page.textContent(`${row("bold")} .shortcut-key`), "Ctrl+Alt+J");
  await page.click(`${row("bold")} [aria-label="Restore default"]`);
  await page.waitForSelector(`${row("bold")} [aria-label="Restore default"]`, { state: "detached" });
  assert.deepEqual((await storedPrefs(page)).shortcuts ?? {}, {});
  await page.click(`${row("bold")} [aria-label="Remove shortcut"]`);
  await page.waitForSelector(`${row("bold")} .shortcut-key.is-empty`);
  assert.deepEqual((await storedPrefs(page)).shortcuts, { bold: "" });
  assert.equal(await page.textContent(`${row("bold")} .shortcut-key`), "none");
});

test("“Where it is” hides the width row, “Left” brings it back; “Auto” stores null", async () => {
  const page = await settings("General", { pinWidth: 520 });
  const width = "[role=radiogroup][aria-label=Width]";
  await page.click("[role=radio]:text-is('Where it is')");
  await page.waitForSelector(width, { state: "detached" });
  assert.equal((await storedPrefs(page)).pinSide, "stay");
  await page.click("[role=radio]:text-is('Left')");
  assert.equal(await page.textContent(`${width} .is-on`), "520");
  await page.click(".settings-nav button:text-is('Appearance')");
  await page.click("[role=radio]:text-is('4')");
  assert.equal((await storedPrefs(page)).decimals, 4);
  await page.click("[role=radio]:text-is('Auto')");
  assert.equal((await storedPrefs(page)).decimals, null);
});

test("on a web page the update row shows the app name alone and there is no uninstall card", async () => {
  const page = await settings("Help");
  const label = await page.$eval(
    ".settings-row:has(button:text-is('Check for Updates…')) .settings-label",
    (el) => el.textContent,
  );
  assert.equal(label, "Quillet");
  assert.equal(await page.$("button:text-is('Uninstall Quillet…')"), null);
  // Linux wording in a Linux browser.
  assert.ok((await page.textContent(".settings-body")).includes("Ctrl+P"));
});

test("the notices are fetched only on “Show”, then shown whole", async () => {
  const page = await settings("General");
  await page.click(".settings-nav button:text-is('Help')");
  assert.deepEqual(page.notices, []);
  await page.click("button:text-is('Show')");
  const text = await (await page.waitForSelector("pre.license-notices")).textContent();
  assert.equal(page.notices.length, 1);
  assert.equal(await page.$("button:text-is('Show')"), null);
  assert.ok(text.includes("License texts / Тексты лицензий"));
  assert.ok(text.includes("\n\n"), "blank lines are kept");
  const style = await page.$eval("pre.license-notices", (el) => getComputedStyle(el).whiteSpace);
  assert.equal(style, "pre-wrap");
});

test("an aborted load of the notices keeps the button", async () => {
  const page = await settings("Help");
  await page.route(NOTICES, (route) => route.abort());
  await page.click("button:text-is('Show')");
  await page.waitForTimeout(300);
  assert.ok(await page.isVisible("button:text-is('Show')"));
  assert.equal(await page.$("pre.license-notices"), null);
});

test("the error-report question comes first and only its buttons answer it", async () => {
  const context = await session.browser.newContext();
  await context.addInitScript(() => {
    if (!localStorage.getItem("quillet:prefs"))
      localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en" }));
  });
  const page = await session.page("index.html", context);
  const dialog = await page.waitForSelector("[role=alertdialog]");
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Send Reports");
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  assert.ok(await dialog.isVisible());
  await page.click("button:text-is('Not Now')");
  await page.waitForSelector("[role=alertdialog]", { state: "detached" });
  const prefs = await storedPrefs(page);
  assert.equal(prefs.sendErrorReports, false);
  assert.equal(prefs.errorReportsAsked, true);
});

/** WCAG relative luminance of an opaque colour given as [r, g, b] bytes. */
function luminance([r, g, b]) {
  const linear = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

for (const theme of ["light", "dark"]) {
  test(`in the ${theme} theme a segmented control's chosen option stands out from its group by 3:1`, async () => {
    const page = await settings("Appearance", { theme });
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), theme);
    // The painted colours, as a canvas turns each computed background into bytes.
    const [chosen, group] = await page.evaluate(() => {
      const control = document.querySelector(".segmented");
      const on = control.querySelector("button.is-on");
      const context = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
      return [on, control].map((element) => {
        context.clearRect(0, 0, 1, 1);
        context.fillStyle = getComputedStyle(element).backgroundColor;
        context.fillRect(0, 0, 1, 1);
        return [...context.getImageData(0, 0, 1, 1).data];
      });
    });
    assert.equal(chosen[3], 255, "the chosen option's fill is opaque");
    assert.equal(group[3], 255, "the group's fill is opaque");
    const ratio = contrast(chosen, group);
    assert.ok(ratio >= 3, `contrast ${ratio.toFixed(2)}:1 of ${chosen} on ${group}`);
  });
}
