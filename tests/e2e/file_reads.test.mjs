// Reading a file's bytes by URL (the bridge's readFile) is held to the same grants and folders as
// "fs|read_file", or, for an attachment's own path, "attachments|read": which window may read,
// which paths are inside, symlinks and odd files refused, and a request without the launch's
// bridge key refused before anything is looked at. Writing bytes as a request's body (writeFile)
// and bridge messages posted as a body are held the same way.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App } from "./lib/app.mjs";

let app;
let notes;
const bytes = Buffer.from([0, 1, 2, 0xff, 0xfe, 0x80, 10, 13, 0x3d, 0x25, 0x32, 0x46, 0]);

before(async () => {
  app = new App();
  notes = path.join(app.home, "Documents", "Quillet");
  mkdirSync(path.join(notes, ".files"), { recursive: true });
  writeFileSync(path.join(notes, ".files", "pic 1%2F #?.bin"), bytes);
  writeFileSync(path.join(app.home, "secret.txt"), "not for pages");
  symlinkSync(path.join(app.home, "secret.txt"), path.join(notes, ".files", "link.bin"));
  execFileSync("mkfifo", [path.join(notes, ".files", "pipe")]);
  await app.ready("main");
  await app.ready("quick");
  await app.ready("preview");
});
after(async () => app?.stop());

/** readFile's bytes (as an array) or its rejection. */
const readStreamed = (window, file) =>
  app.eval(
    window,
    `const shell = window.__QUILLET__;
     const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
     return { streamed: await settle(shell.readFile(${JSON.stringify(file)}).then((b) => Array.from(b))) };`,
  );

test("granted windows get the exact bytes, whatever the file name holds", async () => {
  const file = path.join(notes, ".files", "pic 1%2F #?.bin");
  // The notes window by any path in its folders; both windows by an attachment's own path.
  for (const [window, name] of [
    ["main", file],
    ["main", ".files/pic 1%2F #?.bin"],
    ["preview", ".files/pic 1%2F #?.bin"],
  ]) {
    const { streamed } = await readStreamed(window, name);
    assert.deepEqual(streamed, { ok: true, value: [...bytes] }, `${window} ${name}`);
  }
});

test("refusals and failures answer as the file operation does", async () => {
  const cases = [
    ["quick", path.join(notes, ".files", "pic 1%2F #?.bin"), "fs|read_file not allowed"],
    ["main", path.join(app.home, "secret.txt"), "forbidden path: outside the folders the app may reach"],
    ["main", `${notes}/../secret.txt`, 'forbidden path: path may not hold ".."'],
    // A relative path names an attachment, and this is none.
    ["main", "secret.txt", "not an attachment path"],
    ["main", path.join(notes, ".files", "link.bin"), "forbidden path: outside the folders the app may reach"],
    ["main", path.join(notes, ".files", "missing.bin"), "No such file or directory (os error 2)"],
    ["main", path.join(notes, ".files"), "Is a directory (os error 21)"],
    // The preview window reads attachments and nothing else.
    ["preview", "/etc/hostname", "fs|read_file not allowed"],
    ["preview", path.join(notes, ".files", "pic 1%2F #?.bin"), "fs|read_file not allowed"],
    ["quick", ".files/pic 1%2F #?.bin", "attachments|read not allowed"],
    ["preview", ".files/link.bin", "symbolic links are not attachments"],
    ["preview", ".files/../../../secret.txt", "not an attachment path"],
    ["preview", ".files/", "not an attachment path"],
    ["preview", ".files/pipe", "not a regular file"],
    ["preview", ".files/missing.bin", "No such file or directory (os error 2)"],
  ];
  for (const [window, file, error] of cases) {
    const { streamed } = await readStreamed(window, file);
    assert.deepEqual(streamed, { ok: false, error }, `${window} ${file}`);
    const cmd = file.startsWith("/") ? "fs|read_file" : "attachments|read";
    const viaJson = await app.eval(
      window,
      `return window.__QUILLET__.invoke(${JSON.stringify(cmd)}, { path: ${JSON.stringify(file)} }).then(() => null, (e) => e);`,
    );
    assert.equal(viaJson, error, `${cmd} ${window} ${file}`);
  }
});

test("a named pipe is refused at once instead of holding the host", async () => {
  const { streamed } = await readStreamed("main", path.join(notes, ".files", "pipe"));
  assert.deepEqual(streamed, { ok: false, error: "not a regular file" });
});

test("a request without the bridge key, or with another, is refused", async () => {
  const file = path.join(notes, ".files", "pic 1%2F #?.bin");
  const answers = await app.eval(
    "main",
    `const url = "/__quillet/fs/read_file?path=" + encodeURIComponent(${JSON.stringify(file)});
     const answer = async (init) => { const r = await fetch(url, init); return [r.status, await r.text()]; };
     return [
       await answer({}),
       await answer({ headers: { "X-Quillet-Key": "0".repeat(64) } }),
       await answer({ method: "POST", headers: { "X-Quillet-Key": "0".repeat(64) } }),
     ];`,
  );
  assert.deepEqual(answers, [
    [403, "invalid invoke key"],
    [403, "invalid invoke key"],
    [405, "method not allowed"],
  ]);
});

test("writeFile writes the exact bytes where fs|write_file may, and refuses as it does", async () => {
  const write = (window, file) =>
    app.eval(
      window,
      `return window.__QUILLET__.writeFile(${JSON.stringify(file)}, new Uint8Array(${JSON.stringify([...bytes])}))
         .then(() => ({ ok: true }), (error) => ({ ok: false, error }));`,
    );
  const target = path.join(notes, ".quillet", "docs", "a b%2F.yjs");
  mkdirSync(path.dirname(target), { recursive: true });
  assert.deepEqual(await write("main", target), { ok: true });
  assert.deepEqual(readFileSync(target), bytes);
  const cases = [
    ["quick", path.join(notes, "x.bin"), "fs|write_file not allowed"],
    ["preview", path.join(notes, "x.bin"), "fs|write_file not allowed"],
    ["main", path.join(app.home, "outside.bin"), "forbidden path: outside the folders the app may reach"],
    ["main", `${notes}/../outside.bin`, 'forbidden path: path may not hold ".."'],
    ["main", path.join(notes, ".files", "link.bin"), "forbidden path: outside the folders the app may reach"],
  ];
  for (const [window, file, error] of cases) {
    assert.deepEqual(await write(window, file), { ok: false, error }, `${window} ${file}`);
  }
  assert.equal(existsSync(path.join(app.home, "outside.bin")), false);
  assert.equal(readFileSync(path.join(app.home, "secret.txt"), "utf8"), "not for pages");
});

test("a write or a posted message without the bridge key is refused before anything is done", async () => {
  const target = path.join(notes, "unkeyed.bin");
  const answers = await app.eval(
    "main",
    `const answer = async (url, init) => { const r = await fetch(url, init); return [r.status, await r.text()]; };
     const wrong = { "X-Quillet-Key": "0".repeat(64) };
     return [
       await answer("/__quillet/fs/write_file?path=" + encodeURIComponent(${JSON.stringify(target)}), { method: "POST", body: "x" }),
       await answer("/__quillet/fs/write_file?path=" + encodeURIComponent(${JSON.stringify(target)}), { method: "POST", headers: wrong, body: "x" }),
       await answer("/__quillet/call", { method: "POST", headers: wrong, body: JSON.stringify({ key: "0".repeat(64), cmd: "fs|write_text_file", args: { path: ${JSON.stringify(target)}, contents: "x" } }) }),
       await answer("/__quillet/call", { headers: wrong }),
     ];`,
  );
  assert.deepEqual(answers, [
    [403, "invalid invoke key"],
    [403, "invalid invoke key"],
    [403, "invalid invoke key"],
    [405, "method not allowed"],
  ]);
  assert.equal(existsSync(target), false);
});
