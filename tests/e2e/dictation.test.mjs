// Dictating into a note through the real host: the microphone button, the voice dialog over the
// test build's live test source, and the recording linked in the note as AAC that the web view
// plays. With the dictation right, the recording goes to fakes on 127.0.0.1 of the cloud API and
// the speech service, and the account's secrets live in a throw-away keyring.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { makeTestCertificates } from "../fakes/certificates.mjs";
import { chatReply, sampleProfile, startCloudApiFake } from "../fakes/cloudApi.mjs";
import { App, makeHome, waitFor } from "./lib/app.mjs";
import { startKeyring } from "./lib/keyring.mjs";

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
const notes = () => path.join(app.home, "Documents", "Quillet");
const inbox = () => {
  const file = path.join(notes(), "Входящие.md");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
};
const recordings = () => {
  const folder = path.join(notes(), ".files");
  return existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith("-voice.m4a")) : [];
};
const page = (script) => app.eval("main", script);
const dialogText = () => page(`return document.querySelector(".voice-dialog")?.textContent ?? null`);

/** Opens the voice dialog over the Inbox and waits until it listens. */
async function openDialog() {
  await waitFor(() => page(`return document.querySelector(".note-editor .cm-content") !== null`), {
    what: "the Inbox editor",
  });
  await page(`document.querySelector(".note-editor .cm-content").focus()`);
  await waitFor(() => page(`return document.querySelector(".voice-fab") !== null`), { what: "the microphone" });
  await page(`document.querySelector(".voice-fab").click()`);
  await waitFor(() => page(`return document.querySelector(".voice-dialog .voice-mic.is-on") !== null`), {
    what: "the dialog listening",
  });
}

const pressDone = () => page(`document.querySelector(".voice-dialog .is-primary").click()`);
const dialogClosed = () =>
  waitFor(() => page(`return document.querySelector(".voice-dialog") === null`), { what: "the dialog closed" });

describe("without an account", () => {
  before(async () => {
    app = new App(undefined, { env: { QUILLET_TEST_VOICE_SOURCE: TONE_SOURCE, QUILLET_TEST_PAGE_SETUP: ENGLISH } });
    await app.ready("main");
  });
  after(async () => app?.stop());

  test("dictating into the Inbox links the recording at the cursor, as AAC the web view plays", async () => {
    await openDialog();
    // The pulse follows the host's level events.
    await waitFor(() => page(`return document.querySelector(".voice-pulse").style.transform !== "scale(1)"`), {
      what: "a level",
    });
    await sleep(2000);
    await pressDone();
    await dialogClosed();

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
});

/** A child process that prints "PORT <n>" once it listens; resolves with it and the port. */
async function startListening(command, args, env) {
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const [line] = await Promise.race([
    once(lines, "line"),
    once(child, "exit").then(([code]) => Promise.reject(new Error(`${command} ended with ${code}`))),
  ]);
  assert.match(line, /^PORT \d+$/);
  return { child, port: Number(line.slice(5)) };
}

describe("with the dictation right", () => {
  const scratch = mkdtempSync(path.join(os.tmpdir(), "quillet-dictation-"));
  let api;
  let speech;
  let keyring;
  let speechKey = "normal";

  before(async () => {
    makeTestCertificates(scratch);
    // English speech, so that the built-in recognizer has live text to offer.
    const spoken = path.join(scratch, "spoken.wav");
    execFileSync("espeak-ng", ["-w", spoken, "Hello world. The weather is nice today."]);
    execFileSync("sox", [spoken, "-r", "48000", "-c", "2", path.join(scratch, "speech.wav"), "pad", "0.3", "1"]);
    speech = await startListening("/usr/bin/python3", [
      path.resolve(import.meta.dirname, "../fakes/stt_server.py"),
      "--cert",
      path.join(scratch, "server.pem"),
      "--key",
      path.join(scratch, "server.key"),
      "--log",
      path.join(scratch, "speech.log"),
    ]);
    api = await startCloudApiFake({
      "/v1/cloud/config": { json: sampleProfile() },
      "/v1/cloud/stt-key": () => ({
        json: {
          service: "speech",
          key: speechKey,
          expiresAt: "2030-01-01T00:00:00Z",
          url: `wss://127.0.0.1:${speech.port}/transcribe-websocket`,
          model: "rt-model",
          maxSeconds: 300,
        },
      }),
      "/v1/cloud/usage": { json: { limits: [] } },
      "/v1/chat/completions": { json: chatReply("Привет, мир!") },
    });

    const home = makeHome();
    // The secrets go to a keyring of this home.
    keyring = await startKeyring(home);

    app = new App(home, {
      env: {
        QUILLET_TEST_VOICE_SOURCE: `filesrc location=${path.join(scratch, "speech.wav")} ! wavparse ! audioconvert ! identity sync=true`,
        QUILLET_TEST_PAGE_SETUP: ENGLISH,
        QUILLET_TEST_API_ORIGIN: api.origin,
        QUILLET_TEST_SYNC_ORIGIN: api.origin,
        QUILLET_TEST_STT_URL: `wss://127.0.0.1:${speech.port}/transcribe-websocket`,
        QUILLET_TEST_STT_CA: path.join(scratch, "ca.pem"),
        ...keyring.env,
      },
    });
    await app.ready("main");
    // Signed in, with the account key and rights that a plan check left a moment ago.
    const session = {
      accessToken: "a",
      refreshToken: "r",
      expiresAt: Date.now() + 3_600_000,
      email: "me@example.com",
      userId: "u1",
    };
    const stored = [
      ["sync-session", JSON.stringify(session), true],
      ["account-key", "acct-key", true],
      ["rights", JSON.stringify({ sync: false, dictation: true }), false],
      ["rights-at", String(Date.now()), false],
    ];
    for (const [key, value, secret] of stored) {
      await page(`await window.__QUILLET__.invoke("store_set", ${JSON.stringify({ key, value, secret })})`);
    }
    await page("location.reload()");
    await sleep(500);
    await app.ready("main");
  });

  after(async () => {
    await app?.stop();
    await keyring?.stop();
    speech?.child.kill();
    await api?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  test("the cleaned-up text of the cloud goes in with the recording", async () => {
    speechKey = "normal";
    await openDialog();
    await sleep(1500);
    await pressDone();
    await dialogClosed();
    const text = await waitFor(() => inbox().includes("Привет, мир!") && inbox(), {
      what: "the cloud text in the Inbox",
    });
    assert.match(text, new RegExp(`Привет, мир!\\n${LINK.source}`, "u"));
    const sent = readFileSync(path.join(scratch, "speech.log"), "utf8")
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    assert.equal(sent.at(-1).authorization, "Bearer normal");
    assert.ok(sent.at(-1).frames.length > 0, "the recording's copy was streamed");
    assert.equal(api.requests.filter((r) => r.path === "/v1/cloud/usage").length, 1);
  });

  test("with the speech service failing, the recording is stored before it answers and the live text goes in", async () => {
    // This session never answers the finalize message: the host gives up after its own wait.
    speechKey = "no-finish";
    const before = recordings().length;
    const inboxBefore = inbox();
    await openDialog();
    await waitFor(() => page(`return document.querySelector(".voice-heard:not(.muted)") !== null`), {
      what: "live text",
    });
    await sleep(3000);
    await pressDone();
    await waitFor(async () => (await dialogText())?.includes("Recognizing…"), {
      what: "the dialog waiting for the cloud",
    });
    assert.equal(recordings().length, before + 1, "the recording is stored while the cloud works");
    assert.equal(inbox(), inboxBefore);
    await waitFor(async () => (await dialogText())?.includes("a server error"), {
      timeout: 40000,
      what: "the cloud's failure",
    });
    assert.match(
      await dialogText(),
      /The cloud didn’t recognize it: a server error\. The built-in recognizer’s text went in\./,
    );
    const text = await waitFor(() => (inbox().match(new RegExp(LINK.source, "gu")) ?? []).length === 2 && inbox(), {
      what: "the second recording linked",
    });
    // Each recording's link stands under its text: the cloud's for the first, the live English
    // text of the built-in recognizer for the second.
    const above = [...text.matchAll(/([^\n]*)\n\[🎙 Recording [^\]]+\]\([^)]+\)/gu)].map((m) => m[1]);
    assert.equal(above.length, 2, text);
    assert.ok(above.includes("Привет, мир!"), text);
    assert.match(
      above.find((line) => line !== "Привет, мир!"),
      /^[A-Z][a-z' ]+$/u,
      text,
    );
    await page(`document.querySelector(".voice-dialog .modal-buttons button").click()`);
    await dialogClosed();
  });
});
