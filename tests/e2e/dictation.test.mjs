// Dictating into a note through the real host: the microphone button, the voice dialog over the
// test build's live test source, and the recording linked in the note as AAC that the web view
// plays.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App, waitFor } from "./lib/app.mjs";

const TONE_SOURCE =
  "audiotestsrc is-live=true wave=sine freq=440 volume=0.05 samplesperbuffer=4096 " +
  "! capsfilter caps=audio/x-raw,rate=48000,channels=2";
// The interface in English, with the error-report question answered.
const ENGLISH = `try {
  if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs"))
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true }));
} catch {}`;
const LINK = /\[🎙 Recording [^\]]+\]\((\.files\/[^)]+-voice\.m4a)\)/u;

let app;
before(async () => {
  app = new App(undefined, { env: { QUILLET_TEST_VOICE_SOURCE: TONE_SOURCE, QUILLET_TEST_PAGE_SETUP: ENGLISH } });
  await app.ready("main");
});
after(async () => app?.stop());

const notes = () => path.join(app.home, "Documents", "Quillet");
const inbox = () => {
  const file = path.join(notes(), "Входящие.md");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
};
const page = (script) => app.eval("main", script);

test("dictating into the Inbox links the recording at the cursor, as AAC the web view plays", async () => {
  await waitFor(() => page(`return document.querySelector(".note-editor .cm-content") !== null`), {
    what: "the Inbox editor",
  });
  await page(`document.querySelector(".note-editor .cm-content").focus()`);
  await waitFor(() => page(`return document.querySelector(".voice-fab") !== null`), { what: "the microphone" });
  await page(`document.querySelector(".voice-fab").click()`);
  await waitFor(() => page(`return document.querySelector(".voice-dialog .voice-mic.is-on") !== null`), {
    what: "the dialog listening",
  });
  // The pulse follows the host's level events.
  await waitFor(() => page(`return document.querySelector(".voice-pulse").style.transform !== "scale(1)"`), {
    what: "a level",
  });
  await sleep(2000);
  await page(`document.querySelector(".voice-dialog .is-primary").click()`);
  await waitFor(() => page(`return document.querySelector(".voice-dialog") === null`), { what: "the dialog closed" });

  const text = await waitFor(() => LINK.test(inbox()) && inbox(), { what: "the link in the Inbox file" });
  const stored = LINK.exec(text)[1];
  const file = path.join(notes(), stored);
  assert.ok(existsSync(file), `${stored} exists`);
  const info = execFileSync("gst-discoverer-1.0", [file], { encoding: "utf8" });
  assert.match(info, /audio #1: MPEG-4 AAC/);

  // The note shows its player, and the web view reads the recording's length from the file.
  const duration = await waitFor(
    () =>
      page(`const audio = document.querySelector(".cm-attachment-audio audio");
            return audio && audio.readyState >= 1 && Number.isFinite(audio.duration) ? audio.duration : null`),
    { what: "the player's metadata" },
  );
  assert.ok(duration > 1.5 && duration < 4, `duration ${duration} s`);
});
