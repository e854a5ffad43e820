// The page inside a phone host: a fake `QuilletShell` records what the page posts and
// sends it commands through `__quilletShell`, at the viewports of a small and a large phone.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const shots = path.join(root, "test-results/screenshots");

const phones = [
  { name: "small phone", viewport: { width: 360, height: 640 } },
  { name: "large phone", viewport: { width: 430, height: 932 } },
];

/** Runs before the page's code: the phone host's bridge, recording every post, event and console error. */
function fakePhoneHost() {
  const record = { posts: [], events: [], errors: [] };
  window.__phoneHost = record;
  window.QuilletShell = {
    post: (json) => record.posts.push(json),
    event: (json) => record.events.push(json),
  };
  const error = console.error.bind(console);
  console.error = (...args) => {
    record.errors.push(args.map((a) => (a instanceof Error ? a.message : String(a))).join(" "));
    error(...args);
  };
}

let session;
before(async () => {
  session = await startSession();
  mkdirSync(shots, { recursive: true });
});
after(async () => session?.close());

async function phonePage(viewport = phones[0].viewport, prefs = null) {
  const context = await session.browser.newContext({ viewport, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
  if (prefs) await context.addInitScript((p) => localStorage.setItem("quillet:prefs", JSON.stringify(p)), prefs);
  await context.addInitScript(fakePhoneHost);
  const page = await session.page("", context);
  await waitState(page, (s) => s.ready);
  return page;
}

const send = (page, command) =>
  page.evaluate((c) => window.__quilletShell(typeof c === "string" ? c : JSON.stringify(c)), command);
const posts = (page) => page.evaluate(() => window.__phoneHost.posts.slice());
const events = (page) => page.evaluate(() => window.__phoneHost.events.map((e) => JSON.parse(e)));
const errors = (page) => page.evaluate(() => window.__phoneHost.errors.slice());
const lastState = async (page) => {
  const all = await posts(page);
  return all.length ? JSON.parse(all.at(-1)) : null;
};
const editorText = (page) =>
  page.evaluate(() => [...document.querySelectorAll(".phone-app .cm-line")].map((l) => l.textContent).join("\n"));

/** The latest snapshot once it meets the condition. */
async function waitState(page, ok, what = "state") {
  const until = Date.now() + 15_000;
  for (;;) {
    const state = await lastState(page);
    if (state && ok(state)) return state;
    if (Date.now() > until) throw new Error(`no snapshot with ${what}; last: ${JSON.stringify(state)?.slice(0, 400)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function waitEvents(page, ok) {
  const until = Date.now() + 10_000;
  for (;;) {
    const list = await events(page);
    if (ok(list)) return list;
    if (Date.now() > until) throw new Error(`events: ${JSON.stringify(list)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** A new note, opened, with the focus in its editor. */
async function openNewNote(page) {
  const before = (await lastState(page)).notes.map((n) => n.id);
  await send(page, { type: "create" });
  const state = await waitState(page, (s) => s.notes.some((n) => !before.includes(n.id)), "a new note");
  const id = state.notes.find((n) => !before.includes(n.id)).id;
  await send(page, { type: "open", id });
  await waitState(page, (s) => s.open?.id === id, "the note open");
  await page.waitForSelector(".phone-app .cm-content");
  await send(page, { type: "focus" });
  await waitState(page, (s) => s.editing, "editing");
  return id;
}

test("a page without the phone bridge never shows the phone root nor defines __quilletShell", async () => {
  const page = await session.page();
  await page.waitForSelector("#root > *");
  assert.equal(await page.evaluate(() => typeof window.__quilletShell), "undefined");
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("phone")), false);
  assert.equal(await page.locator(".phone-app").count(), 0);
  await page.context().close();
});

for (const phone of phones) {
  describe(phone.name, () => {
    test("the first post is a complete snapshot with its keys in order; bad JSON is logged and ignored", async () => {
      const page = await phonePage(phone.viewport);
      const first = JSON.parse((await posts(page))[0]);
      assert.deepEqual(Object.keys(first), [
        "ready",
        "texts",
        "notes",
        "groups",
        "sort",
        "tags",
        "knownTags",
        "tagColors",
        "open",
        "canUndo",
        "canRedo",
        "editing",
        "account",
        "keypad",
        "formats",
        "error",
        "askReports",
        "settings",
        "search",
        "trash",
        "functions",
        "colors",
      ]);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("phone")), true);
      assert.equal(await page.locator(".app.phone-app > .sheet").count(), 1);
      const count = (await posts(page)).length;
      await send(page, "{not json");
      await send(page, JSON.stringify({ type: "no such command" }));
      assert.ok((await errors(page)).some((e) => e.startsWith("shell command:")));
      assert.equal((await posts(page)).length, count);
      await page.context().close();
    });

    test("create, open and type: text and total reach the snapshot; pairs, Backspace and Enter act as on a keyboard", async () => {
      const page = await phonePage(phone.viewport);
      const id = await openNewNote(page);
      await send(page, { type: "type", text: "2+2" });
      const state = await waitState(page, (s) => s.notes.find((n) => n.id === id)?.total === "4", "total 4");
      assert.equal(state.notes.find((n) => n.id === id).preview, "2+2");
      assert.equal(state.canUndo, true);
      await send(page, { type: "key", key: "Enter" });
      await send(page, { type: "type", text: "(" });
      assert.equal(await editorText(page), "2+2\n()");
      await send(page, { type: "key", key: "Backspace" });
      assert.equal(await editorText(page), "2+2\n");
      await send(page, { type: "key", key: "Backspace" });
      await send(page, { type: "key", key: "F5" });
      assert.equal(await editorText(page), "2+2");
      await page.context().close();
    });

    test("keypad mode hides the system keyboard and asks it back only when switched off with the focus inside", async () => {
      const page = await phonePage(phone.viewport);
      await openNewNote(page);
      const mode = () =>
        page.evaluate(() => document.querySelector(".phone-app .cm-content").getAttribute("inputmode"));
      await send(page, { type: "keypad", on: true });
      assert.equal(await mode(), "none");
      assert.deepEqual(await events(page), []);
      await send(page, { type: "keypad", on: false });
      assert.equal(await mode(), null);
      await waitEvents(page, (list) => list.length === 1);
      assert.deepEqual(await events(page), [{ type: "showKeyboard" }]);
      await send(page, { type: "keypad", on: true });
      await send(page, { type: "blur" });
      await waitState(page, (s) => !s.editing, "not editing");
      await send(page, { type: "keypad", on: false });
      assert.deepEqual(await events(page), [{ type: "showKeyboard" }]);
      await page.context().close();
    });
  });
}

test("'format' table without a size inserts 3 × 3; 'color' outside the palette removes the colour", async () => {
  const page = await phonePage();
  await openNewNote(page);
  const shapes = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".phone-app .cm-table-block table")].map((table) => {
        const rows = [...table.querySelectorAll("tr")].filter((r) => r.querySelector("td"));
        return [rows.length, rows.at(-1).querySelectorAll("td").length];
      }),
    );
  await send(page, { type: "format", command: "table", cols: 0, rows: "x" });
  await page.waitForSelector(".phone-app .cm-table-block table");
  await send(page, { type: "focus" });
  await send(page, { type: "key", key: "Enter" });
  await send(page, { type: "format", command: "table", cols: 3, rows: 3 });
  await send(page, { type: "focus" });
  await send(page, { type: "key", key: "Enter" });
  await send(page, { type: "format", command: "table", cols: 2, rows: 5 });
  await page.waitForFunction(() => document.querySelectorAll(".phone-app .cm-table-block table").length === 3);
  const [byDefault, threeByThree, other] = await shapes();
  assert.deepEqual(byDefault, threeByThree);
  assert.equal(byDefault[1], 3);
  assert.notDeepEqual(other, threeByThree);
  await page.context().close();

  const second = await phonePage();
  await openNewNote(second);
  await send(second, { type: "type", text: "paint" });
  const colored = () => second.locator(".phone-app .cm-content .md-color-red").count();
  await second.keyboard.press("Shift+Home");
  await send(second, { type: "color", color: "red" });
  await second.waitForFunction(() => document.querySelector(".phone-app .md-color-red") !== null);
  await send(second, { type: "color", color: "magenta" });
  await second.waitForFunction(() => document.querySelector(".phone-app .md-color") === null);
  assert.equal(await colored(), 0);
  assert.equal(await editorText(second), "paint");
  await second.context().close();
});

test("'append' of blank text writes nothing; other text lands in the Inbox under the day heading with quickDays", async () => {
  const page = await phonePage(undefined, { language: "en", errorReportsAsked: true, quickDays: true });
  const inbox = (s) => s.notes.find((n) => n.inbox);
  const before = inbox(await lastState(page));
  await send(page, { type: "append", text: "   " });
  await send(page, { type: "append", text: "  milk 3  " });
  const state = await waitState(page, (s) => inbox(s).last.includes("milk 3"), "the appended line");
  const heading = await page.evaluate(() =>
    new Intl.DateTimeFormat("en", { weekday: "short", day: "numeric", month: "long" }).format(new Date()),
  );
  assert.deepEqual(inbox(state).last, [heading, "milk 3"]);
  assert.notDeepEqual(inbox(state).last, before.last);
  await page.context().close();
});

test("'copy' answers with the plain text; 'search', 'trash' and 'restore' reach the snapshot", async () => {
  const page = await phonePage();
  const id = await openNewNote(page);
  await send(page, { type: "type", text: "# rent 100" });
  await send(page, { type: "close" });
  await waitState(page, (s) => s.notes.find((n) => n.id === id)?.preview === "rent 100", "the text saved");
  await send(page, { type: "copy", id });
  const [copy] = await waitEvents(page, (list) => list.some((e) => e.type === "copy"));
  assert.deepEqual(copy, { type: "copy", text: "rent 100" });

  await send(page, { type: "search", query: "  rent " });
  const found = await waitState(page, (s) => s.search !== null, "a search");
  assert.equal(found.search.query, "rent");
  assert.deepEqual(
    found.search.hits.map((h) => h.id),
    [id],
  );
  await send(page, { type: "search", query: null });
  await waitState(page, (s) => s.search === null, "no search");

  await send(page, { type: "delete", id });
  await waitState(page, (s) => !s.notes.some((n) => n.id === id), "the note gone");
  await send(page, { type: "trash" });
  const listed = await waitState(page, (s) => s.trash?.length === 1, "the trash listed");
  await send(page, { type: "restore", key: "not there" });
  await send(page, { type: "restore", key: listed.trash[0].key });
  await waitState(page, (s) => s.notes.some((n) => n.id === id) && s.trash?.length === 0, "the note back");
  await page.context().close();
});

test("'colors' sets only valid variables; a language change brings the new texts in the next snapshot", async () => {
  const page = await phonePage();
  await send(page, { type: "colors", bg: "#12345", fg: "#A0B1C2", accent: "#a0b1c2cc", dark: true });
  const style = await page.evaluate(() => {
    const s = document.documentElement.style;
    return [
      s.getPropertyValue("--bg"),
      s.getPropertyValue("--fg"),
      s.getPropertyValue("--accent"),
      document.documentElement.dataset.theme,
    ];
  });
  assert.deepEqual(style, ["", "#A0B1C2", "#a0b1c2cc", "dark"]);

  assert.equal((await lastState(page)).texts.notes, "Notes");
  await send(page, { type: "pref", key: "language", value: "de" });
  await send(page, { type: "pref", key: "zoom", value: 115 });
  await waitState(page, (s) => s.settings.zoom === 115, "zoom 115");
  await send(page, { type: "pref", key: "language", value: "ru" });
  const ru = await waitState(page, (s) => s.settings.language === "ru", "Russian");
  assert.equal(ru.texts.notes, "Заметки");
  assert.equal(ru.keypad.decimal, ",");
  await page.context().close();
});

for (const language of ["en", "ru"]) {
  for (const theme of ["light", "dark"]) {
    test(`screenshot of the phone layout, ${language}, ${theme}`, async () => {
      const page = await phonePage(phones[0].viewport, { language, theme, errorReportsAsked: true });
      await openNewNote(page);
      await send(page, {
        type: "type",
        text: language === "ru" ? "Обед\n12 € + 8 €\n20 * 3" : "Lunch\n12 € + 8 €\n20 * 3",
      });
      await page.screenshot({ path: path.join(shots, `phone-${language}-${theme}.png`) });
      await page.context().close();
    });
  }
}
