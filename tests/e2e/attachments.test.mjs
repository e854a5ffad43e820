// Pictures of a note in the preview window, and attachments opened with the system's default
// application. The test home makes a recording program the default for pictures, desktop
// entries, scripts and web pages: it logs the arguments of every start, so anything the app
// launches shows up in the log.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { App, findWindows, makeHome, waitFor, windowInfo } from "./lib/app.mjs";
import { workArea } from "./lib/desktop.mjs";

const INBOX_FILE = "Входящие.md";
// A 2 × 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DwHwQZYAwAMvMF+6F5JZMAAAAASUVORK5CYII=",
  "base64",
);
const NOTE = [
  "Trip",
  "![a](.files/a.png) ![b](.files/b.png) ![c](.files/c.png)",
  "[📎 entry](.files/run.desktop) [📎 script](.files/tool.sh) [📎 escape](.files/../secret.png)",
  "",
].join("\n");

let app;
let home;
let notes;
let log;
let mainId;

before(async () => {
  home = makeHome();
  log = path.join(home, "launched");
  const script = path.join(home, "recording-viewer");
  writeFileSync(
    script,
    `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\nprintf 'end\\n' >> '${log}'\n`,
  );
  chmodSync(script, 0o755);
  const types = ["image/png", "application/x-desktop", "application/x-shellscript", "text/html", "text/plain"];
  const apps = path.join(home, ".local/share/applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    path.join(apps, "recording-viewer.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Recording viewer",
      `Exec=${script} %f`,
      `MimeType=${types.join(";")};`,
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  writeFileSync(
    path.join(home, ".config/mimeapps.list"),
    ["[Default Applications]", ...types.map((t) => `${t}=recording-viewer.desktop`), ""].join("\n"),
  );
  notes = path.join(home, "Documents", "Quillet");
  mkdirSync(path.join(notes, ".files"), { recursive: true });
  for (const name of ["a.png", "b.png", "c.png"]) writeFileSync(path.join(notes, ".files", name), PNG);
  writeFileSync(path.join(notes, "secret.png"), PNG);
  const pwned = path.join(home, "pwned");
  writeFileSync(
    path.join(notes, ".files", "run.desktop"),
    `[Desktop Entry]\nType=Application\nName=x\nExec=touch ${pwned}\n`,
  );
  writeFileSync(path.join(notes, ".files", "tool.sh"), `#!/bin/sh\ntouch ${pwned}\n`);
  writeFileSync(path.join(notes, INBOX_FILE), NOTE);
  app = new App(home);
  await app.ready("main");
  [mainId] = await waitFor(() => findWindows("Quillet"), { what: "the notes window" });
  await waitFor(() => app.eval("main", "return document.querySelectorAll('.cm-attachment-image img').length === 3"), {
    what: "three pictures in the note",
  });
});
after(async () => app?.stop());

const launched = () => (existsSync(log) ? readFileSync(log, "utf8") : "");

/**
 * Where the n-th picture of the note is, once its element has stayed the same for a moment: the
 * notes window may still redraw the editor while it starts, and a double-click whose two clicks
 * land on two different elements is no double-click.
 */
async function settledPicture(n) {
  return waitFor(
    async () => {
      const token = Math.random();
      const marked = await app.eval(
        "main",
        `const img = document.querySelectorAll(".cm-attachment-image img")[${n}];
         if (!img || !img.complete || img.getBoundingClientRect().width === 0) return false;
         img.dataset.mark = "${token}";
         return true;`,
      );
      if (!marked) return null;
      await sleep(700);
      return app.eval(
        "main",
        `const img = document.querySelectorAll(".cm-attachment-image img")[${n}];
         if (img?.dataset.mark !== "${token}") return null;
         const r = img.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      );
    },
    { what: `picture ${n} drawn and settled` },
  );
}

/** Double-clicks the n-th picture of the note with the real mouse. */
async function doubleClickPicture(n) {
  const inPage = await settledPicture(n);
  const win = await app.pageOrigin(mainId);
  execFileSync("xdotool", ["windowactivate", "--sync", mainId]);
  execFileSync("xdotool", [
    "mousemove",
    "--sync",
    String(Math.round(win.x + inPage.x)),
    String(Math.round(win.y + inPage.y)),
  ]);
  execFileSync("xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
}

const previewId = () => findWindows("Quillet").find((id) => id !== mainId);

/**
 * Double-clicks the n-th picture until the preview window shows, at most three times: on a busy
 * machine a double-click right after start-up is now and then lost (the cause was not found; a
 * lost one shows nothing at all, neither window nor overlay).
 */
async function doubleClickUntilShown(n) {
  for (let attempt = 1; ; attempt++) {
    await doubleClickPicture(n);
    const id = await waitFor(previewId, { what: "the preview window shown", timeout: 8000 }).catch((e) => {
      if (attempt === 3) throw e;
      return null;
    });
    if (id) return id;
  }
}
const caption = () =>
  app.eval("preview", `return document.querySelector(".image-preview-bar span")?.textContent ?? null`);

test("a double-click on a picture shows the preview window at 80 % of the work area, centred, on that picture", async () => {
  const id = await doubleClickUntilShown(1);
  const [x, y, w, h] = workArea();
  const width = Math.trunc(0.8 * w);
  const height = Math.trunc(0.8 * h);
  await waitFor(
    () => {
      const p = windowInfo(id);
      return (
        p.width === width &&
        p.height === height &&
        p.x === x + Math.trunc((w - width) / 2) &&
        p.y === y + Math.trunc((h - height) / 2)
      );
    },
    { what: `the preview at ${width} × ${height}, centred: ${JSON.stringify(windowInfo(id))}` },
  );
  await waitFor(async () => (await caption()) === "b · 2 / 3", { what: "the second picture's caption" });
  // The picture's bytes came through the preview window's own, narrowed reading.
  await waitFor(() => app.eval("preview", `return document.querySelector(".image-preview img")?.naturalWidth === 2`), {
    what: "the picture drawn",
  });
  await waitFor(() => app.eval("preview", "return document.hasFocus()"), { what: "the preview focused" });
});

test("activating the notes window hides the preview; a second preview replaces the overlay", async () => {
  execFileSync("xdotool", ["windowactivate", "--sync", mainId]);
  await waitFor(() => !previewId(), { what: "the preview hidden" });
  assert.equal(await caption(), "b · 2 / 3", "the overlay stays drawn while hidden");
  await doubleClickUntilShown(0);
  await waitFor(async () => (await caption()) === "a · 1 / 3", { what: "the first picture's caption" });
  assert.equal(await app.eval("preview", `return document.querySelectorAll(".image-preview").length`), 1);
});

test("a reloaded preview page asks for the last pictures and draws them", async () => {
  await app.eval("preview", "setTimeout(() => location.reload(), 0); return true;");
  await sleep(300);
  await app.ready("preview");
  await waitFor(async () => (await caption()) === "a · 1 / 3", { what: "the last payload drawn again" });
});

test("'Open' hands the picture's path to the default application as one argument", async () => {
  await app.eval("preview", `document.querySelector(".image-preview-bar button").click(); return true;`);
  await waitFor(() => launched().includes("end"), { what: "the recording viewer started" });
  assert.equal(launched(), `${path.join(notes, ".files", "a.png")}\nend\n`);
});

test("a desktop entry, a script and a link out of the folder are neither launched nor read", async () => {
  const before = launched();
  const refusals = await app.eval(
    "main",
    `const shell = window.__QUILLET__;
     const settle = (p) => p.then(() => "opened", (e) => (typeof e === "string" ? e : e.message));
     return {
       entry: await settle(shell.invoke("opener|open_path", { path: ".files/run.desktop" })),
       script: await settle(shell.invoke("opener|open_path", { path: ".files/tool.sh" })),
       escape: await settle(shell.invoke("opener|open_path", { path: ".files/../secret.png" })),
       absolute: await settle(shell.invoke("opener|open_path", { path: ${JSON.stringify(path.join(notes, ".files", "a.png"))} })),
       read: await settle(shell.readFile(".files/../secret.png")),
     };`,
  );
  assert.deepEqual(refusals, {
    entry:
      "files of type application/x-desktop are not opened: only pictures, audio, video, PDF, plain text, office documents and archives are",
    script:
      "files of type application/x-shellscript are not opened: only pictures, audio, video, PDF, plain text, office documents and archives are",
    escape: "not an attachment path",
    absolute: "not an attachment path",
    read: "not an attachment path",
  });
  // The chips in the note, pressed with the real mouse, launch nothing either.
  for (const name of ["entry", "script", "escape"]) {
    const inPage = await app.eval(
      "main",
      `const chip = [...document.querySelectorAll(".cm-attachment-file")].find((c) => c.textContent.includes(${JSON.stringify(name)}));
       const r = chip.getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    );
    const win = await app.pageOrigin(mainId);
    execFileSync("xdotool", [
      "mousemove",
      "--sync",
      String(Math.round(win.x + inPage.x)),
      String(Math.round(win.y + inPage.y)),
    ]);
    execFileSync("xdotool", ["click", "1"]);
  }
  await sleep(1500);
  assert.equal(launched(), before);
  assert.equal(existsSync(path.join(home, "pwned")), false);
});

test("the preview window may read attachments only; saving never replaces a file", async () => {
  const answers = await app.eval(
    "preview",
    `const shell = window.__QUILLET__;
     const settle = (p) => p.then(() => "ok", (e) => (typeof e === "string" ? e : e.message ?? e.code));
     return [
       await settle(shell.readFile(${JSON.stringify(path.join(notes, INBOX_FILE))})),
       await settle(shell.invoke("fs|read_file", { path: ${JSON.stringify(path.join(notes, INBOX_FILE))} })),
       await settle(shell.readFile(".files/a.png")),
     ];`,
  );
  assert.deepEqual(answers, ["fs|read_file not allowed", "fs|read_file not allowed", "ok"]);
  const created = await app.eval(
    "main",
    `const shell = window.__QUILLET__;
     const first = await shell.invoke("attachments|create", { path: ".files/new.png", data: "AQI=" }).then(() => "ok", (e) => e);
     const second = await shell.invoke("attachments|create", { path: ".files/new.png", data: "AwQ=" }).then(() => "ok", (e) => e);
     return [first, second];`,
  );
  assert.equal(created[0], "ok");
  assert.equal(created[1].code, "exists");
  assert.deepEqual([...readFileSync(path.join(notes, ".files", "new.png"))], [1, 2]);
});
