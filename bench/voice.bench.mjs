// Recording cost in the test build of the app (build-e2e), whose test source stands in for the
// microphone: CPU time of the host process per recorded second over 30 s, recording only and with
// English live recognition, beside gst-launch-1.0 running the bare source → AAC → MP4 pipeline in
// the same run. Prints the figures and the ratios against their targets.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { insideX } from "./native/harness.mjs";

const SECONDS = Number(process.env.QUILLET_BENCH_VOICE_SECONDS ?? 30);
const RECORDING_TARGET = 1.5; // × the bare pipeline
const RECOGNITION_TARGET = 0.5; // s of CPU per recorded second
const IDLE_SECONDS = 10;

insideX(import.meta.filename);
const { App } = await import("../tests/e2e/lib/app.mjs");

const TONE =
  "audiotestsrc is-live=true wave=sine freq=440 volume=0.02 samplesperbuffer=4096 ! capsfilter caps=audio/x-raw,rate=48000,channels=2";
const scratch = mkdtempSync(path.join(os.tmpdir(), "quillet-voice-bench-"));

/** User and system CPU seconds of a whole process (all its threads). */
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

async function reference() {
  const out = path.join(scratch, "reference.m4a");
  const proc = spawn(
    "gst-launch-1.0",
    [
      "-q",
      "-e",
      ...TONE.split(" "),
      "!",
      "audioconvert",
      "!",
      "avenc_aac",
      "!",
      "mp4mux",
      "!",
      "filesink",
      `location=${out}`,
    ],
    { stdio: "ignore" },
  );
  await sleep(1000);
  const before = cpuSeconds(proc.pid);
  await sleep(SECONDS * 1000);
  const used = cpuSeconds(proc.pid) - before;
  proc.kill("SIGINT");
  await new Promise((resolve) => proc.on("exit", resolve));
  return used / SECONDS;
}

async function app(source, language) {
  const instance = new App(undefined, { env: { QUILLET_TEST_VOICE_SOURCE: source } });
  try {
    await instance.ready("main");
    await sleep(2000);
    // The app's own cost while nothing records (WebKit's timers), to show what recording adds.
    const idleFrom = cpuSeconds(instance.proc.pid);
    await sleep(IDLE_SECONDS * 1000);
    const idle = (cpuSeconds(instance.proc.pid) - idleFrom) / IDLE_SECONDS;
    const call = (cmd, args) =>
      instance.eval(
        "main",
        `return await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})})`,
      );
    const live = await call("voice_start", { language, keepPcm: true });
    const before = cpuSeconds(instance.proc.pid);
    await sleep(SECONDS * 1000);
    const used = cpuSeconds(instance.proc.pid) - before;
    const stopped = await call("voice_stop");
    return { perSecond: used / SECONDS, idle, live, text: stopped.text };
  } finally {
    await instance.stop();
  }
}

// Speech for the whole run: one spoken paragraph, repeated.
const spoken = path.join(scratch, "spoken.wav");
const speech = path.join(scratch, "speech.wav");
execFileSync("espeak-ng", [
  "-w",
  spoken,
  "The quick brown fox jumps over the lazy dog. Please call me tomorrow morning about the meeting. " +
    "We need three more boxes of paper and a new printer for the office.",
]);
execFileSync("sox", [
  spoken,
  "-r",
  "48000",
  "-c",
  "2",
  speech,
  "pad",
  "0",
  "1",
  "repeat",
  String(Math.ceil(SECONDS / 8) + 1),
]);

let status = 0;
try {
  const bare = await reference();
  const recording = await app(TONE, "ru");
  const recognising = await app(`filesrc location=${speech} ! wavparse ! audioconvert ! identity sync=true`, "en");
  const ratio = recording.perSecond / bare;
  console.log(`bare source → AAC → MP4 (gst-launch-1.0): ${(bare * 1000).toFixed(1)} ms CPU per recorded second`);
  console.log(
    `app recording only: ${(recording.perSecond * 1000).toFixed(1)} ms CPU per recorded second, ` +
      `${ratio.toFixed(2)}× the bare pipeline (target ≤ ${RECORDING_TARGET}×); ` +
      `the app idle: ${(recording.idle * 1000).toFixed(1)} ms CPU per second`,
  );
  console.log(
    `app with English recognition: ${(recognising.perSecond * 1000).toFixed(1)} ms CPU per recorded second ` +
      `(target ≤ ${RECOGNITION_TARGET * 1000} ms); live: ${recognising.live}; text: ${JSON.stringify(recognising.text.slice(0, 80))}…`,
  );
  if (ratio > RECORDING_TARGET || recognising.perSecond > RECOGNITION_TARGET || !recognising.live) status = 1;
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(status);
