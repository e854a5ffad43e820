import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { App } from "./lib/app.mjs";

let app;
before(async () => {
  app = new App();
  await app.ready("main");
  await app.ready("quick");
});
after(async () => app?.stop());

/** Runs `call` (an expression giving a promise) in the window; resolves {ok, value} or {ok: false, error}. */
function settle(window, setup, call) {
  return app.eval(
    window,
    `${setup}
     const timeout = new Promise((resolve) => setTimeout(() => resolve({ ok: false, error: "no answer in 10 s" }), 10000));
     const answer = (async () => {
       try { return { ok: true, value: await (${call}) }; }
       catch (e) { return { ok: false, error: typeof e === "string" ? e : "not a string: " + String(e) }; }
     })();
     return Promise.race([answer, timeout]);`,
  );
}

const nest = (depth) => `let deep = 1; for (let i = 0; i < ${depth}; i++) deep = i % 2 ? [deep] : { a: deep };`;

test("arguments nested deeper than the limit are refused with an answer, and the page lives on", async () => {
  for (const [depth, error] of [
    [60, null],
    [70, "bridge message nested too deeply"],
    [30000, "bridge message nested too deeply"],
    [50000, "bridge message nested too deeply"],
    [100000, "bridge message nested too deeply"],
  ]) {
    const answer = await settle("main", nest(depth), `window.__QUILLET__.invoke("app|version", { deep })`);
    assert.deepEqual(answer, error ? { ok: false, error } : { ok: true, value: "0.6.0" }, `depth ${depth}`);
  }
  // A message posted around the injected script is checked by the host before it parses it.
  const raw = await settle(
    "quick",
    "const text = '{\"args\":' + '['.repeat(100000) + ']'.repeat(100000) + '}';",
    "window.webkit.messageHandlers.quillet.postMessage(text).then(JSON.parse)",
  );
  assert.deepEqual(raw, { ok: true, value: { ok: false, error: "bridge message nested too deeply" } });
  assert.deepEqual(await settle("quick", "", `window.__QUILLET__.invoke("app|version")`), { ok: true, value: "0.6.0" });
});

test("messages past the size limit are refused; large file writes still go through whole", async () => {
  const documents = (
    await settle("main", "", `window.__QUILLET__.invoke("path|resolve_directory", { directory: "document" })`)
  ).value;
  const path = `${documents}/Quillet/large.md`;
  await settle(
    "main",
    "",
    `window.__QUILLET__.invoke("fs|mkdir", { path: ${JSON.stringify(`${documents}/Quillet`)}, recursive: true })`,
  );
  const tooLarge = await settle(
    "main",
    `const contents = "x".repeat(129 * 1024 * 1024);`,
    `window.__QUILLET__.invoke("fs|write_text_file", { path: ${JSON.stringify(path)}, contents })`,
  );
  assert.deepEqual(tooLarge, { ok: false, error: "bridge message too large" });
  const rawLarge = await settle(
    "main",
    `const text = "x".repeat(129 * 1024 * 1024);`,
    "window.webkit.messageHandlers.quillet.postMessage(text).then(JSON.parse)",
  );
  assert.deepEqual(rawLarge, { ok: true, value: { ok: false, error: "bridge message too large" } });

  const written = await settle(
    "main",
    `const contents = "2+2\\n".repeat(5 * 1024 * 1024);`,
    `window.__QUILLET__.invoke("fs|write_text_file", { path: ${JSON.stringify(path)}, contents })`,
  );
  assert.deepEqual(written, { ok: true, value: null });
  const size = await settle(
    "main",
    "",
    `window.__QUILLET__.invoke("fs|read_text_file", { path: ${JSON.stringify(path)} }).then((t) => t.length)`,
  );
  assert.deepEqual(size, { ok: true, value: 20 * 1024 * 1024 });
  // Only file operations may carry that much.
  const emitted = await settle(
    "main",
    `const payload = "y".repeat(2 * 1024 * 1024);`,
    `window.__QUILLET__.emit("note-changed", payload)`,
  );
  assert.deepEqual(emitted, { ok: false, error: "only file operations may carry this much data" });
});

test("a long text written through the bridge arrives with every character, also where it is sent in slices", async () => {
  const documents = (
    await settle("main", "", `window.__QUILLET__.invoke("path|resolve_directory", { directory: "document" })`)
  ).value;
  const path = JSON.stringify(`${documents}/Quillet/slices.md`);
  // Multi-byte characters throughout, and a surrogate pair across each 4 Mi-unit slice boundary.
  const text = `const slice = 4 * 1024 * 1024;
    const pair = "\u{1F600}";
    const contents =
      "€é".repeat(slice / 2 - 1) + "x" + pair + "ä\\n".repeat(slice / 2 - 2) + "yy" + pair + "ö ".repeat(1000);`;
  assert.deepEqual(
    await settle("main", text, `window.__QUILLET__.invoke("fs|write_text_file", { path: ${path}, contents })`),
    { ok: true, value: null },
  );
  const read = await settle(
    "main",
    text,
    `window.__QUILLET__.invoke("fs|read_text_file", { path: ${path} }).then((t) => [t.length === contents.length, t === contents])`,
  );
  assert.deepEqual(read, { ok: true, value: [true, true] });
});

test("an unknown command's name is quoted short", async () => {
  const answer = await settle("main", "", `window.__QUILLET__.invoke("q".repeat(100000))`);
  assert.deepEqual(answer, { ok: false, error: `Command ${"q".repeat(64)}\u2026 not found` });
});

test("ten large calls at once that are no file operations are all refused, and file writes beside them go through", async () => {
  const documents = (
    await settle("main", "", `window.__QUILLET__.invoke("path|resolve_directory", { directory: "document" })`)
  ).value;
  const path = JSON.stringify(`${documents}/Quillet/beside.md`);
  const answers = await app.eval(
    "main",
    `const payload = "y".repeat(8 * 1024 * 1024);
     const contents = "1+1\\n".repeat(1024 * 1024);
     const settled = (p, ok) => p.then(() => ok, (e) => String(e));
     return Promise.all([
       ...Array.from({ length: 10 }, () => settled(window.__QUILLET__.emit("note-changed", payload), "sent")),
       settled(window.__QUILLET__.invoke("fs|write_text_file", { path: ${path}, contents }), "written"),
       settled(window.__QUILLET__.invoke("fs|write_text_file", { path: ${path}, contents }), "written"),
     ]);`,
  );
  assert.deepEqual(answers, [...Array(10).fill("only file operations may carry this much data"), "written", "written"]);
  const size = await settle(
    "main",
    "",
    `window.__QUILLET__.invoke("fs|read_text_file", { path: ${path} }).then((t) => t.length)`,
  );
  assert.deepEqual(size, { ok: true, value: 4 * 1024 * 1024 });
  // A message posted around the injected script is refused by its length alone.
  const raw = await settle(
    "quick",
    `const text = JSON.stringify({ key: "k", cmd: "fs|write_text_file", args: { contents: "z".repeat(2 * 1024 * 1024) } });`,
    "window.webkit.messageHandlers.quillet.postMessage(text).then(JSON.parse)",
  );
  assert.deepEqual(raw, { ok: true, value: { ok: false, error: "bridge message too large" } });
});
