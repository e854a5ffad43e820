// Recording from a window: the test build's live test source stands in for the microphone (Xvfb
// machines have none). The recording must decode as AAC in MP4 with the source's format and
// length, the 16 kHz copy must hold the tone, levels come at most every 90 ms, English speech
// gives text, and without a device the start fails.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App, makeHome } from "./lib/app.mjs";

const TONE_HZ = 440;
// Quiet enough that the level (8 × RMS) stays below its cap: 8 × 0.02 / √2 ≈ 0.113.
const TONE_SOURCE =
  `audiotestsrc is-live=true wave=sine freq=${TONE_HZ} volume=0.02 samplesperbuffer=1024 ` +
  "! capsfilter caps=audio/x-raw,rate=48000,channels=2";

const scratch = mkdtempSync(path.join(os.tmpdir(), "quillet-voice-"));
after(() => rmSync(scratch, { recursive: true, force: true }));

function voiceFolder(home) {
  return path.join(home, ".cache", "com.orvane.quillet", "voice");
}

/** Calls a command from the notes window: {ok, value} or {ok: false, error}. */
function invoke(app, cmd, args) {
  return app.eval(
    "main",
    `try { return { ok: true, value: await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})}) }; }
     catch (e) { return { ok: false, error: String(e) }; }`,
  );
}

function discover(file) {
  return execFileSync("gst-discoverer-1.0", [file], { encoding: "utf8" });
}

function seconds(discovered) {
  const [, h, m, s] = discovered.match(/Duration: (\d+):(\d+):([\d.]+)/);
  return Number(h) * 3600 + Number(m) * 60 + Number(s);
}

describe("recording from the live test source at 48 kHz stereo", () => {
  let app;
  let home;
  let result;
  let levels;
  before(async () => {
    home = makeHome();
    app = new App(home, { env: { QUILLET_TEST_VOICE_SOURCE: TONE_SOURCE } });
    await app.ready("main");
    await app.eval(
      "main",
      `window.__levels = [];
       await window.__QUILLET__.listen("voice-level", (v) => window.__levels.push([performance.now(), v]));`,
    );
    // No recogniser for Russian on this system: the session records only.
    assert.deepEqual(await invoke(app, "voice_start", { language: "ru", keepPcm: true }), { ok: true, value: false });
    await sleep(3000);
    const stopped = await invoke(app, "voice_stop");
    assert.equal(stopped.ok, true, stopped.error);
    result = stopped.value;
    await sleep(300);
    levels = await app.eval("main", "return window.__levels");
  });
  after(async () => app?.stop());

  test("stop answers text, data and pcm in that order; Russian records without text", () => {
    assert.deepEqual(Object.keys(result), ["text", "data", "pcm"]);
    assert.equal(result.text, "");
    assert.match(result.pcm, /^\d+\.wav$/);
    assert.deepEqual(readdirSync(voiceFolder(home)), [result.pcm], "only the copy stays");
  });

  test("the recording decodes as AAC in MP4 with the source's rate, channels and length", () => {
    const file = path.join(scratch, "tone.m4a");
    writeFileSync(file, Buffer.from(result.data, "base64"));
    const info = discover(file);
    assert.match(info, /container #0: Quicktime/);
    assert.match(info, /audio #1: MPEG-4 AAC/);
    assert.match(info, /Sample rate: 48000/);
    assert.match(info, /Channels: 2/);
    const length = seconds(info);
    assert.ok(length > 2.5 && length < 3.6, `length ${length} s`);
  });

  test("the copy is 16 kHz mono 16-bit, 32,000 bytes a second, and holds the tone", () => {
    const wav = readFileSync(path.join(voiceFolder(home), result.pcm));
    assert.equal(wav.toString("latin1", 0, 4), "RIFF");
    assert.equal(wav.readUInt16LE(22), 1, "mono");
    assert.equal(wav.readUInt32LE(24), 16000);
    assert.equal(wav.readUInt16LE(34), 16);
    const bytes = wav.readUInt32LE(40);
    assert.equal(wav.length, 44 + bytes);
    const recorded = seconds(discover(path.join(scratch, "tone.m4a")));
    assert.ok(Math.abs(bytes / 32000 - recorded) < 0.25, `${bytes} bytes for ${recorded} s`);
    let crossings = 0;
    for (let at = 46; at < wav.length; at += 2) {
      if (Math.sign(wav.readInt16LE(at)) !== Math.sign(wav.readInt16LE(at - 2)) && wav.readInt16LE(at) !== 0)
        crossings++;
    }
    const hz = crossings / 2 / (bytes / 32000);
    assert.ok(Math.abs(hz - TONE_HZ) < 10, `${hz} Hz`);
  });

  test("levels arrive at most every 90 ms and read the tone's loudness", () => {
    // The source sends a buffer every 21 ms: without the limit there would be some 140 levels.
    // The page sees them after the main loop and the web process have passed them on, so single
    // gaps may shrink there; their number and their typical gap cannot.
    const recorded = seconds(discover(path.join(scratch, "tone.m4a")));
    assert.ok(levels.length >= 10, `${levels.length} levels in ${recorded} s`);
    assert.ok(levels.length <= Math.floor((recorded * 1000) / 90) + 1, `${levels.length} levels in ${recorded} s`);
    const gaps = levels
      .slice(1)
      .map(([at], k) => at - levels[k][0])
      .sort((a, b) => a - b);
    assert.ok(gaps[Math.floor(gaps.length / 2)] >= 90, `median gap ${gaps[Math.floor(gaps.length / 2)]} ms`);
    for (const [, level] of levels) assert.ok(Math.abs(level - 0.113) < 0.01, `level ${level}`);
  });

  test("quitting during a recording releases it and leaves no recording behind", async () => {
    assert.deepEqual(await invoke(app, "voice_start", { language: "en-GB", keepPcm: false }), {
      ok: true,
      value: false,
    });
    assert.equal((await invoke(app, "voice_start", { language: "ru", keepPcm: false })).error, "busy");
    assert.equal(readdirSync(voiceFolder(home)).filter((f) => f.endsWith(".m4a")).length, 1);
    await app.stop({ keepHome: true });
    assert.deepEqual(readdirSync(voiceFolder(home)), []);
    rmSync(home, { recursive: true, force: true });
  });
});

test("English speech gives live text and a transcript", async () => {
  const spoken = path.join(scratch, "spoken.wav");
  const source = path.join(scratch, "source.wav");
  execFileSync("espeak-ng", ["-w", spoken, "Hello world. The weather is nice today. Please open the window."]);
  execFileSync("sox", [spoken, "-r", "48000", "-c", "2", source, "pad", "0.5", "1.5"]);
  const app = new App(undefined, {
    env: {
      QUILLET_TEST_VOICE_SOURCE: `filesrc location=${source} ! wavparse ! audioconvert ! identity sync=true`,
    },
  });
  try {
    await app.ready("main");
    await app.eval(
      "main",
      `window.__texts = [];
       await window.__QUILLET__.listen("voice-text", (t) => window.__texts.push(t));`,
    );
    assert.deepEqual(await invoke(app, "voice_start", { language: "en", keepPcm: false }), { ok: true, value: true });
    await sleep(8500);
    const stopped = await invoke(app, "voice_stop");
    assert.equal(stopped.ok, true, stopped.error);
    assert.notEqual(stopped.value.text.trim(), "", "a transcript");
    const texts = await app.eval("main", "return window.__texts");
    assert.ok(texts.length > 0, "live text came while speaking");
  } finally {
    await app.stop();
  }
});

test("without a capture device the start fails with no_mic and leaves nothing", async () => {
  const app = new App(undefined, {
    env: { QUILLET_TEST_VOICE_SOURCE: "pulsesrc", PULSE_SERVER: "unix:/nonexistent/pulse" },
  });
  try {
    await app.ready("main");
    assert.deepEqual(await invoke(app, "voice_start", { language: "en", keepPcm: true }), {
      ok: false,
      error: "no_mic",
    });
    assert.deepEqual(await invoke(app, "voice_stop"), { ok: false, error: "failed" });
    assert.deepEqual(await invoke(app, "voice_cancel"), { ok: true, value: null });
    const folder = voiceFolder(app.home);
    assert.deepEqual(existsSync(folder) ? readdirSync(folder) : [], []);
  } finally {
    await app.stop();
  }
});
