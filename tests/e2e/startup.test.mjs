// The order in which the windows' pages load at start, read from the host's start-up trace: the
// notes window first, the quick-entry window once the notes window's editor is ready, the preview
// window only when it is first used.
import assert from "node:assert/strict";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { App, waitFor } from "./lib/app.mjs";

const stepsOf = (stderr) =>
  stderr
    .split("\n")
    .map((line) => line.match(/^quillet-startup (\S+) ([\d.]+)$/))
    .filter(Boolean)
    .map((m) => ({ step: m[1], at: Number(m[2]) }));

test("pages load in the order the user needs them; the preview window's on first use", async () => {
  const app = new App(undefined, { env: { QUILLET_STARTUP_TRACE: "1" } });
  try {
    const steps = await waitFor(
      () => {
        const s = stepsOf(app.stderr);
        return s.some((x) => x.step === "quick-load-finished") && s.some((x) => x.step === "main-editor-ready") && s;
      },
      { what: "quick-entry page loaded" },
    );
    const at = (step) => steps.find((x) => x.step === step)?.at;
    assert.ok(at("main-load-started") < at("quick-load-started"));
    assert.ok(at("main-editor-ready") <= at("quick-load-started"), "quick entry waits for the notes editor");
    await sleep(1000);
    assert.equal(at("preview-load-started"), undefined, "the preview page is not loaded before it is used");

    await app.ready("preview");
    assert.ok(stepsOf(app.stderr).some((x) => x.step === "preview-load-finished"));
    assert.equal(await app.eval("quick", "return typeof window.__QUILLET__.invoke"), "function");
  } finally {
    await app.stop();
  }
});
