// Quit ends the app within two seconds whatever it is doing: a transcription waiting for a
// service that never finishes, a recording from the live test source.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App, waitFor } from "./lib/app.mjs";
import { startSttFake } from "../fakes/sttServer.mjs";

const TONE_SOURCE =
  "audiotestsrc is-live=true wave=sine freq=440 volume=0.02 samplesperbuffer=1024 " +
  "! capsfilter caps=audio/x-raw,rate=48000,channels=2";

let stt;
before(async () => {
  stt = await startSttFake();
});
after(async () => {
  await stt?.close();
});

function wav(seconds) {
  const pcm = Buffer.alloc(seconds * 32000, 1);
  const head = Buffer.alloc(44);
  head.write("RIFF", 0);
  head.writeUInt32LE(36 + pcm.length, 4);
  head.write("WAVEfmt ", 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(16000, 24);
  head.writeUInt32LE(32000, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write("data", 36);
  head.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([head, pcm]);
}

/** Asks the app to quit as the tray's Quit does (the loop ends the normal way); the time it took. */
async function quit(app) {
  const start = Date.now();
  app.proc.kill("SIGTERM");
  const end = await Promise.race([app.exited, sleep(15000).then(() => null)]);
  assert.ok(end, "the app ends");
  assert.equal(end.code, 0);
  return Date.now() - start;
}

test("quitting while a transcription waits for the service ends the app within 2 s", async () => {
  const app = new App(undefined, { env: { QUILLET_TEST_STT_URL: stt.url, QUILLET_TEST_STT_CA: stt.ca } });
  try {
    await app.ready("main");
    const voice = path.join(app.home, ".cache", "com.orvane.quillet", "voice");
    mkdirSync(voice, { recursive: true });
    writeFileSync(path.join(voice, "take.wav"), wav(2));
    // The service never answers the finalize message: the session would wait 10 s for it.
    await app.eval(
      "main",
      `window.__QUILLET__.invoke("cloud_stt", { source: "cache", name: "take.wav", url: ${JSON.stringify(stt.url)},
         key: "no-finish#quit", model: "stt-rt-v3", maxSeconds: 60, languages: [] }).catch(() => {});
       return true;`,
    );
    await waitFor(() => stt.records().find((r) => r.opened === "no-finish#quit"), { what: "the session runs" });
    const took = await quit(app);
    assert.ok(took < 2000, `the app took ${took} ms to end`);
  } finally {
    await app.stop();
  }
});

test("quitting while recording ends the app within 2 s", async () => {
  const app = new App(undefined, { env: { QUILLET_TEST_VOICE_SOURCE: TONE_SOURCE } });
  try {
    await app.ready("main");
    const started = await app.eval(
      "main",
      `try { return { ok: true, value: await window.__QUILLET__.invoke("voice_start", { language: "ru", keepPcm: true }) }; }
       catch (e) { return { ok: false, error: String(e) }; }`,
    );
    assert.deepEqual(started, { ok: true, value: false });
    const took = await quit(app);
    assert.ok(took < 2000, `the app took ${took} ms to end`);
  } finally {
    await app.stop();
  }
});
