// Cloud transcription from the notes window: the page gets a speech key from the cloud API fake
// and hands a recording from the recording folder to the host's `cloud_stt` (what the platform's
// `cloudStt` calls), which streams it to the speech fake over TLS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { App, waitFor } from "./lib/app.mjs";
import { startCloudApiFake } from "../fakes/cloudApi.mjs";
import { startSttFake } from "../fakes/sttServer.mjs";

let api;
let stt;
let app;
let voice;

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

before(async () => {
  stt = await startSttFake();
  api = await startCloudApiFake({
    "/v1/cloud/stt-key": {
      json: {
        service: "soniox",
        key: "normal",
        expiresAt: "2030-01-01T00:00:00Z",
        url: stt.url,
        model: "stt-rt-v3",
        maxSeconds: 60,
      },
    },
  });
  app = new App(undefined, {
    env: { QUILLET_TEST_API_ORIGIN: api.origin, QUILLET_TEST_STT_URL: stt.url, QUILLET_TEST_STT_CA: stt.ca },
  });
  voice = path.join(app.home, ".cache", "com.orvane.quillet", "voice");
  mkdirSync(voice, { recursive: true });
  await app.ready("main");
});

after(async () => {
  await app?.stop();
  await api?.close();
  await stt?.close();
});

const transcribe = (window, name) =>
  app.eval(
    window,
    `const base = window.__QUILLET__.services.apiBase;
     const reply = await fetch(base + "/cloud/stt-key", {
       method: "POST",
       headers: { Authorization: "Bearer account-key", "X-ORVANE-App": "com.orvane.quillet", "X-ORVANE-Version": "0", "Content-Type": "application/json" },
       body: "{}",
     });
     const key = await reply.json();
     try {
       const result = await window.__QUILLET__.invoke("cloud_stt", {
         source: "cache", name: ${JSON.stringify(name)}, url: key.url, key: key.key, model: key.model,
         maxSeconds: key.maxSeconds, languages: ["ru", "en-US", "en"] });
       return { ok: true, keys: Object.keys(result), result };
     } catch (e) { return { ok: false, error: String(e) }; }`,
  );

test("the notes window transcribes a recording through the speech service", async () => {
  writeFileSync(path.join(voice, "take-1.wav"), wav(1));
  const answer = await transcribe("main", "take-1.wav");
  assert.deepEqual(answer, {
    ok: true,
    keys: ["text", "seconds", "error"],
    result: { text: "Привет мир", seconds: 1, error: null },
  });
  assert.equal(existsSync(path.join(voice, "take-1.wav")), false, "the cached recording is gone");
  const record = await waitFor(() => stt.records().find((r) => r.token === "normal"), { what: "the fake's record" });
  assert.equal(record.authorization, "Bearer normal");
  assert.equal(record.frames.length, 10);
  assert.equal(record.close_code, 1005);
  assert.equal(api.requests.filter((r) => r.path === "/v1/cloud/stt-key").length, 1);
});

test("only the notes window may transcribe", async () => {
  await app.ready("quick");
  writeFileSync(path.join(voice, "take-2.wav"), wav(1));
  const answer = await transcribe("quick", "take-2.wav");
  assert.equal(answer.ok, false);
  assert.match(answer.error, /bad_request/);
  assert.equal(existsSync(path.join(voice, "take-2.wav")), true);
});
