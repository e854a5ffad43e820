// Dictation in the notes window on the desktop host's platform (a stand-in bridge object in the
// page): the microphone button, the voice dialog in both languages and themes, the level pulse
// and the live text, and the recording's block put in at the cursor. The plain web page has no
// microphone at all.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { rolldown } from "rolldown";
import { chatReply, sampleProfile, startCloudApiFake } from "../fakes/cloudApi.mjs";
import { startSession } from "./lib/harness.mjs";

let session;
let desktopShell;
before(async () => {
  session = await startSession();
  const bundle = await rolldown({
    input: path.join(import.meta.dirname, "fixtures/desktopShell.ts"),
    logLevel: "silent",
  });
  const { output } = await bundle.generate({ format: "iife" });
  desktopShell = output[0].code;
});
after(async () => session?.close());

/** The notes window on the host platform, with the stored preferences and the Inbox showing. */
async function notesWindow(prefs = {}) {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 700 } });
  await context.addInitScript((stored) => {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true, ...stored }));
  }, prefs);
  await context.addInitScript({ content: desktopShell });
  const page = await session.page("index.html", context);
  await page.waitForSelector(".note-editor .cm-content");
  return page;
}

const host = (page, fn, arg) => page.evaluate(fn, arg);
const heard = (page) => page.textContent(".voice-dialog .voice-heard");

test("the plain web page offers no microphone", async () => {
  const page = await session.page("index.html");
  await page.waitForSelector(".note-editor .cm-content");
  assert.equal(await page.locator(".voice-fab").count(), 0);
  await page.context().close();
});

for (const [language, theme, texts] of [
  ["en", "light", { title: "Dictate", cancel: "Cancel", done: "Done", nothing: "Listening…" }],
  ["ru", "dark", { title: "Надиктовать", cancel: "Отмена", done: "Готово", nothing: "Слушаю…" }],
]) {
  test(`the microphone opens the dialog (${language}, ${theme} theme)`, async () => {
    const page = await notesWindow({ language, theme });
    const fab = page.locator(".voice-fab");
    assert.equal(await fab.getAttribute("aria-label"), texts.title);
    await fab.click();
    const dialog = page.getByRole("dialog", { name: texts.title });
    await dialog.locator(".voice-mic.is-on").waitFor();
    assert.equal(await dialog.locator("h2").textContent(), texts.title);
    assert.equal(await heard(page), texts.nothing);
    assert.deepEqual(await dialog.locator(".modal-buttons button").allTextContents(), [texts.cancel, texts.done]);
    assert.equal(await page.evaluate(() => document.activeElement?.className), "is-primary");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
    // The dialog's box follows the theme.
    const background = await dialog.evaluate((box) => getComputedStyle(box).backgroundColor);
    assert.equal(background === "rgb(255, 255, 255)", theme === "light", background);
    const [start] = await host(page, () =>
      window.__host.shell.calls.filter((c) => c.cmd === "voice_start").map((c) => c.args),
    );
    assert.deepEqual(start, { language, keepPcm: false });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.ok((await host(page, () => window.__host.commands())).includes("voice_cancel"));
    await page.context().close();
  });
}

test("the pulse follows the microphone level and the live text shows as it comes", async () => {
  const page = await notesWindow();
  await page.click(".voice-fab");
  await page.locator(".voice-mic.is-on").waitFor();
  const scale = () =>
    page.evaluate(() => new DOMMatrix(getComputedStyle(document.querySelector(".voice-pulse")).transform).a);
  await host(page, () => window.__host.send("voice-level", 0.5));
  await page.waitForFunction(() => document.querySelector(".voice-pulse").style.transform === "scale(1.175)");
  await host(page, () => window.__host.send("voice-level", 4));
  await page.waitForFunction(() => document.querySelector(".voice-pulse").style.transform === "scale(1.35)");
  // The style sheet eases the change in; it settles at the larger size.
  await page.waitForFunction(
    () => new DOMMatrix(getComputedStyle(document.querySelector(".voice-pulse")).transform).a > 1.34,
  );
  assert.ok((await scale()) <= 1.35);
  await host(page, () => window.__host.send("voice-text", "buy milk"));
  await page.waitForFunction(() => document.querySelector(".voice-heard").textContent === "buy milk");
  assert.equal(await page.getAttribute(".voice-heard", "class"), "voice-heard");
  await page.context().close();
});

test("without live recognition the dialog says only the recording is kept, in the Linux wording", async () => {
  const page = await notesWindow();
  await host(page, () => (window.__host.start = { recognizing: false }));
  await page.click(".voice-fab");
  const note = await page.waitForSelector(".voice-dialog .voice-note");
  assert.match(await note.textContent(), /Speech recognition isn’t available/);
  await page.context().close();
});

test("a refused microphone shows its reason with Close focused", async () => {
  const page = await notesWindow();
  await host(page, () => (window.__host.start = { refuse: "mic_denied" }));
  await page.click(".voice-fab");
  const alert = await page.waitForSelector(".voice-dialog .voice-error[role=alert]");
  assert.match(await alert.textContent(), /No access to the microphone/);
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Close");
  await page.context().close();
});

test("Done puts the text and the recording's audio link in at the cursor and stores the recording", async () => {
  const page = await notesWindow();
  const content = page.locator(".note-editor .cm-content");
  await content.click();
  await page.keyboard.type("first line");
  await page.keyboard.press("Enter");
  await page.keyboard.type("last");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("End");
  await host(page, () => (window.__host.stop = { text: "buy  milk", data: btoa("AAC-bytes"), pcm: "rec.wav" }));
  await page.click(".voice-fab");
  await page.locator(".voice-mic.is-on").waitFor();
  await host(page, () => window.__host.send("voice-text", "buy  milk"));
  await page.keyboard.press("Enter");
  await page.locator(".voice-dialog").waitFor({ state: "detached" });

  const audio = page.locator(".note-editor .cm-attachment-audio");
  await audio.waitFor();
  assert.match(await audio.locator(".cm-attachment-audio-name").textContent(), /^🎙 Recording /);
  // Typing goes on right after the link, on the line before "last".
  await page.keyboard.type("!");
  const stored = await page.waitForFunction(() => {
    const text = window.__host.file("Входящие.md");
    return text?.includes("!") ? text : null;
  });
  const text = await stored.jsonValue();
  const match = /^first line\nBuy milk\n\[🎙 Recording [^\]]+\]\((\.files\/[^)]+-voice\.m4a)\)!\nlast$/u.exec(text);
  assert.ok(match, text);
  assert.equal(await host(page, (p) => window.__host.file(p), match[1]), "AAC-bytes");
  await page.context().close();
});

describe("with the dictation right", () => {
  let api;
  before(async () => {
    api = await startCloudApiFake({
      "/v1/cloud/config": { json: sampleProfile() },
      "/v1/cloud/stt-key": {
        json: {
          service: "speech",
          key: "temp-key",
          expiresAt: "2030-01-01T00:00:00Z",
          url: "wss://127.0.0.1:9/transcribe-websocket",
          model: "rt-model",
          maxSeconds: 300,
        },
      },
      "/v1/cloud/usage": { json: { limits: [] } },
      "/v1/chat/completions": { json: chatReply("Buy milk and bread.") },
    });
  });
  after(async () => api?.close());

  /** The notes window of a signed-in user whose saved rights include dictation. */
  async function signedIn(stt) {
    const context = await session.browser.newContext({ viewport: { width: 1000, height: 700 } });
    await context.addInitScript(
      ({ base, stt }) => {
        localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true }));
        const session = {
          accessToken: "a",
          refreshToken: "r",
          expiresAt: Date.now() + 3_600_000,
          email: "me@example.com",
          userId: "u1",
        };
        window.__hostSetup = {
          services: { apiBase: base, sync: { url: "http://127.0.0.1:9", publishableKey: "" } },
          store: {
            "sync-session": JSON.stringify(session),
            "account-key": "acct-key",
            rights: JSON.stringify({ sync: false, dictation: true }),
            "rights-at": String(Date.now()),
          },
        };
        window.__sttAnswer = stt;
      },
      { base: api.base, stt },
    );
    await context.addInitScript({ content: desktopShell });
    await context.addInitScript(() => (window.__host.stt = window.__sttAnswer));
    const page = await session.page("index.html", context);
    await page.waitForSelector(".note-editor .cm-content");
    await host(page, () => (window.__host.stop = { text: "buy milk", data: btoa("AAC-bytes"), pcm: "rec.wav" }));
    return page;
  }

  async function dictate(page) {
    await page.click(".voice-fab");
    await page.locator(".voice-mic.is-on").waitFor();
    await page.keyboard.press("Enter");
  }

  test("the cloud's cleaned-up text goes in with the recording", async () => {
    const page = await signedIn({ text: "buy milk and bread", seconds: 2, error: null });
    await dictate(page);
    await page.locator(".voice-dialog").waitFor({ state: "detached" });
    const text = await (
      await page.waitForFunction(() => {
        const t = window.__host.file("Входящие.md");
        return t && t.includes("🎙") ? t : null;
      })
    ).jsonValue();
    assert.match(text, /^Buy milk and bread\.\n\[🎙 Recording [^\]]+\]\(\.files\/[^)]+-voice\.m4a\)\n$/u);
    const calls = await host(page, () =>
      window.__host.shell.calls.filter((c) => c.cmd === "voice_start" || c.cmd === "cloud_stt"),
    );
    assert.deepEqual(calls[0].args, { language: "en", keepPcm: true });
    assert.deepEqual(calls[1].args, {
      source: "cache",
      name: "rec.wav",
      url: "wss://127.0.0.1:9/transcribe-websocket",
      key: "temp-key",
      model: "rt-model",
      maxSeconds: 300,
      languages: ["en", "ru"],
    });
    await page.context().close();
  });

  test("a cloud failure explains itself, with the live text already in the note", async () => {
    const page = await signedIn({ text: "", seconds: 0, error: "offline" });
    await dictate(page);
    const alert = page.locator(".voice-dialog .voice-error[role=alert]");
    await alert.waitFor();
    assert.equal(
      await alert.textContent(),
      "The cloud didn’t recognize it: no connection to the server. The built-in recognizer’s text went in.",
    );
    // The note already holds the live text and the link (stored after the usual short delay).
    await page.waitForFunction(() => /^Buy milk\n\[🎙 Recording /u.test(window.__host.file("Входящие.md") ?? ""));
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Got it");
    await page.keyboard.press("Enter");
    await page.locator(".voice-dialog").waitFor({ state: "detached" });
    await page.context().close();
  });

  test("while the cloud takes its time the recording is stored already", async () => {
    const page = await signedIn(null);
    await dictate(page);
    await page.getByRole("button", { name: "Recognizing…" }).waitFor();
    const files = await host(page, () =>
      [...window.__host.shell.files.keys()].filter((p) => p.includes("/.files/") && p.endsWith("-voice.m4a")),
    );
    assert.equal(files.length, 1);
    assert.equal(await host(page, (p) => window.__host.file(p.slice(p.indexOf(".files/"))), files[0]), "AAC-bytes");
    // Nothing closes the dialog while it waits.
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".voice-dialog").count(), 1);
    await page.context().close();
  });
});
