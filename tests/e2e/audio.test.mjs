// An audio attachment's player in the native app: WebKit's media player reads a WAV recording
// (its GStreamer pipeline needs the plugins that tools/install-deps.sh brings) and the widget
// shows the recording's length, then the time played, read from the element's own events.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, findWindows, makeHome, waitFor, windowInfo } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";

/** A mono 16-bit WAV of `seconds` of a quiet 440 Hz tone. */
function wav(seconds, rate = 8000) {
  const samples = seconds * rate;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++)
    data.writeInt16LE(Math.round(3000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

let app;
before(async () => {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(path.join(notes, ".files"), { recursive: true });
  writeFileSync(path.join(notes, ".files", "rec.wav"), wav(3));
  writeFileSync(path.join(notes, INBOX_FILE), "Call\n[🎙 rec](.files/rec.wav)\n");
  app = new App(home);
  await app.ready("main");
  await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-attachment-audio audio')"), {
    what: "the audio player",
  });
});
after(async () => app?.stop());

const player = () =>
  app.eval(
    "main",
    `const audio = document.querySelector('.cm-attachment-audio audio');
     return {
       time: document.querySelector('.cm-attachment-audio-time').textContent,
       duration: audio.duration,
       paused: audio.paused,
       error: audio.error?.code ?? null,
     };`,
  );

test("the player of a WAV attachment shows its length, and the time played once started", async () => {
  await waitFor(async () => (await player()).time === "0:00 / 0:03", { what: "the recording's length shown" });
  const state = await player();
  assert.ok(Math.abs(state.duration - 3) < 0.1, JSON.stringify(state));
  assert.equal(state.error, null);

  const box = await app.eval(
    "main",
    `const r = document.querySelector('.cm-attachment-audio-play').getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );
  const [id] = await waitFor(() => findWindows("Quillet"), { what: "the notes window" });
  const win = await app.pageOrigin(id);
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  execFileSync("xdotool", [
    "mousemove",
    "--sync",
    String(Math.round(win.x + box.x)),
    String(Math.round(win.y + box.y)),
    "click",
    "1",
  ]);
  await waitFor(async () => /^0:0[12] \/ 0:03$/.test((await player()).time), { what: "the time played shown" });
  await waitFor(async () => (await player()).time === "0:03 / 0:03" || (await player()).paused, {
    what: "the end of the recording",
  });
});
