// The app's own process draws no GL: loading the GL driver there (through GDK or WebKit's side of
// the pages) costs megabytes and a good part of start-up. The web processes keep their GL; checked
// with pages composited, as users run them.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { processTree } from "../../bench/native/harness.mjs";
import { App, waitFor } from "./lib/app.mjs";

// The GL vendor libraries and drivers; libEGL/libGL themselves are linked in and only dispatch.
const GL_DRIVER = /\/(libEGL_mesa|libGLX_mesa|libLLVM[^/]*|[a-z0-9_]+_dri)\.so/;
const glDrivers = (pid) =>
  [...new Set(readFileSync(`/proc/${pid}/maps`, "utf8").match(new RegExp(GL_DRIVER, "g")) ?? [])].sort();

test("the app's process loads no GL driver; the web processes keep theirs and the pages run", async () => {
  const app = new App(undefined, {
    env: { WEBKIT_DISABLE_COMPOSITING_MODE: null, __EGL_VENDOR_LIBRARY_FILENAMES: null, GDK_GL: null },
  });
  try {
    await app.ready("main");
    await waitFor(() => app.eval("main", "return performance.getEntriesByName('quillet-editor-ready').length > 0"), {
      what: "the editor",
    });
    await app.ready("quick");
    assert.deepEqual(glDrivers(app.proc.pid), []);
    // The web processes still find their GL driver (without one they stop at once).
    const web = processTree(app.proc.pid).filter((p) =>
      readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces"),
    );
    assert.ok(web.length > 0, "web processes running");
    for (const p of web) assert.ok(glDrivers(p).length > 0, `web process ${p} has its GL driver`);
    assert.equal(await app.eval("quick", "return typeof window.__QUILLET__.invoke"), "function");
  } finally {
    await app.stop();
  }
});
