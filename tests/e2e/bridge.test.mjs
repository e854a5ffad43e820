import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { App, executable, findWindows, homeEnv, waitFor, windowInfo } from "./lib/app.mjs";

const run = promisify(execFile);

let app;
before(async () => {
  app = new App();
  await app.ready("main");
  await app.ready("quick");
  await app.ready("preview");
});
after(async () => app?.stop());

/** Calls a command from a window's page; resolves {ok, value} or {ok: false, error}. */
function invoke(window, cmd, args) {
  return app.eval(
    window,
    `try { return { ok: true, value: await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})}) }; }
     catch (e) { return { ok: false, error: e, isString: typeof e === "string" }; }`,
  );
}

test("the three windows exist with their titles and sizes; quick entry and preview start hidden", async () => {
  const [quick] = await waitFor(() => findWindows("Quillet — быстрая запись", { all: true }), { what: "quick window" });
  assert.equal(windowInfo(quick).mapped, false);
  const visible = findWindows("Quillet");
  assert.equal(visible.length, 1, "only the notes window is on screen");
  assert.equal(findWindows("Quillet", { all: true }).length >= 2, true, "the preview window exists too");

  for (const [label, title, width, height] of [
    ["main", "Quillet", 900, 640],
    ["quick", "Quillet — быстрая запись", 620, 64],
    ["preview", "Quillet", 900, 700],
  ]) {
    const page = await app.eval(label, "return { label: window.__QUILLET__.label, title: document.title }");
    assert.equal(page.label, label);
    const got = await invoke(label, "window|title");
    assert.deepEqual(got, { ok: true, value: title });
    const size = await invoke(label, "window|inner_size");
    assert.deepEqual(size.value, { width, height }, label);
    assert.equal((await invoke(label, "window|is_visible")).value, label === "main", label);
  }
});

test("a page calls commands and gets answers or bare failure strings", async () => {
  assert.deepEqual(await invoke("main", "app|version"), { ok: true, value: "0.6.0" });
  const refusals = [
    [
      "quick",
      "set_on_top",
      { on: "yes" },
      "invalid args `on` for command `set_on_top`: expected a boolean, got a string",
    ],
    ["quick", "set_on_top", { on: true }, "only the notes window"],
    ["main", "Scan_notes", {}, "Command Scan_notes not found"],
    ["quick", "fs|read_dir", { path: "/" }, "fs|read_dir not allowed"],
    ["preview", "fs|write_text_file", { path: "/tmp/x", contents: "" }, "fs|write_text_file not allowed"],
  ];
  for (const [window, cmd, args, error] of refusals) {
    assert.deepEqual(await invoke(window, cmd, args), { ok: false, error, isString: true }, `${window} ${cmd}`);
  }
  // A message without the launch's key is refused, whatever the page claims to be.
  const forged = await app.eval(
    "quick",
    `try { return JSON.parse(await window.webkit.messageHandlers.quillet.postMessage({ key: "guess", cmd: "app|version" })); }
     catch (e) { return String(e); }`,
  );
  assert.deepEqual(forged, { ok: false, error: "invalid invoke key" });
});

test("the notes window may list its notes folder; the quick window may not", async () => {
  const documents = (await invoke("main", "path|resolve_directory", { directory: "document" })).value;
  const notes = `${documents}/Quillet`;
  assert.equal((await invoke("quick", "fs|mkdir", { path: notes, recursive: true })).ok, true);
  const name = "bridge-check.md";
  assert.equal((await invoke("quick", "fs|write_text_file", { path: `${notes}/${name}`, contents: "2+2" })).ok, true);
  const listed = await invoke("main", "fs|read_dir", { path: notes });
  // The notes window keeps files of its own there too; only this entry is the test's.
  assert.deepEqual(
    listed.value.find((entry) => entry.name === name),
    { name, isDirectory: false, isFile: true, isSymlink: false },
  );
  assert.equal((await invoke("main", "fs|read_text_file", { path: `${notes}/${name}` })).value, "2+2");
  await invoke("main", "fs|remove", { path: `${notes}/${name}` });
  assert.equal((await invoke("quick", "fs|read_dir", { path: notes })).error, "fs|read_dir not allowed");
  const outside = await invoke("main", "fs|read_text_file", { path: `${notes}/../../.bashrc` });
  assert.equal(outside.ok, false);
});

test("events reach other windows with their payload intact", async () => {
  await app.eval(
    "main",
    `window.__seen = []; await window.__QUILLET__.listen("note-changed", (p) => window.__seen.push(p));`,
  );
  const tricky = `Inbox "quoted" </script> \\ \u2028 ${"ё".repeat(3)}`;
  await app.eval("quick", `await window.__QUILLET__.emit("note-changed", ${JSON.stringify(tricky)})`);
  const seen = await waitFor(() => app.eval("main", "return window.__seen.length ? window.__seen : null"), {
    what: "note-changed in the notes window",
  });
  assert.deepEqual(seen, [tricky]);
});

test("a second launch with a link shows the notes window of the first and the page gets the link", async () => {
  await app.eval(
    "main",
    `window.__links = []; await window.__QUILLET__.listen("deep-link://new-url", (urls) => window.__links.push(urls));`,
  );
  await invoke("main", "window|hide");
  await waitFor(() => findWindows("Quillet").length === 0, { what: "the notes window to hide" });

  const env = homeEnv(app.home);
  await run(executable, ["quillet://x"], { env, timeout: 20000 });
  await waitFor(() => findWindows("Quillet").length === 1, { what: "the notes window to show again" });
  const links = await waitFor(() => app.eval("main", "return window.__links.length ? window.__links : null"), {
    what: "the link in the page",
  });
  assert.deepEqual(links, [["quillet://x"]]);
  assert.equal((await invoke("main", "window|is_visible")).value, true);
});
