// Ctrl-click on a link in the native app hands its address to the system's
// default handler through GIO. The test home makes a fake handler the default
// for https, http and ftp addresses; it records the arguments it was started with.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { App, findWindows, makeHome, waitFor, windowInfo } from "./lib/app.mjs";

const INBOX_FILE = "Входящие.md";
// Shell characters, quotes and a blank: they must reach the handler as one argument.
const SHELL_ADDRESS = `https://example.com/a;b$(touch%20pwned)&c=|'x'"y"`;

let app;
let home;
let record;
let mailLog;

before(async () => {
  home = makeHome();
  record = path.join(home, "opened");
  const script = path.join(home, "fake-browser");
  writeFileSync(
    script,
    `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${record}.tmp'; done\nprintf 'end\\n' >> '${record}.tmp'\nmv '${record}.tmp' '${record}'\n`,
  );
  chmodSync(script, 0o755);
  // The mail program's stand-in: one line per argument, each run appended.
  mailLog = path.join(home, "mailed");
  const mailer = path.join(home, "fake-mailer");
  writeFileSync(mailer, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${mailLog}'; done\n`);
  chmodSync(mailer, 0o755);
  const apps = path.join(home, ".local/share/applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    path.join(apps, "fake-mailer.desktop"),
    ["[Desktop Entry]", "Type=Application", "Name=Fake mailer", `Exec=${mailer} %u`, "MimeType=x-scheme-handler/mailto;", "NoDisplay=true", ""].join("\n"),
  );
  writeFileSync(
    path.join(apps, "fake-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Fake browser",
      `Exec=${script} %u`,
      "MimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/ftp;",
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  writeFileSync(
    path.join(home, ".config/mimeapps.list"),
    [
      "[Default Applications]",
      "x-scheme-handler/https=fake-browser.desktop",
      "x-scheme-handler/http=fake-browser.desktop",
      "x-scheme-handler/ftp=fake-browser.desktop",
      "x-scheme-handler/mailto=fake-mailer.desktop",
      "",
    ].join("\n"),
  );
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, INBOX_FILE), `[shell](${SHELL_ADDRESS}) and [refused](ftp://example.com/x)\n`);
  app = new App(home);
  await app.ready("main");
});
after(async () => app?.stop());

/** Screen point of the middle of the first occurrence of `text` in the editor. */
async function screenPoint(text) {
  const inPage = await waitFor(
    () =>
      app.eval(
        "main",
        `const walker = document.createTreeWalker(document.querySelector(".note-editor .cm-content"), NodeFilter.SHOW_TEXT);
         for (let node; (node = walker.nextNode()); ) {
           const i = node.textContent.indexOf(${JSON.stringify(text)});
           if (i < 0) continue;
           const range = document.createRange();
           range.setStart(node, i + 1);
           range.setEnd(node, i + 2);
           const r = range.getBoundingClientRect();
           return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
         }
         return null;`,
      ),
    { what: `"${text}" in the editor` },
  );
  const [id] = await waitFor(() => findWindows("Quillet"), { what: "the notes window" });
  const win = await app.pageOrigin(id);
  return { id, x: Math.round(win.x + inPage.x), y: Math.round(win.y + inPage.y) };
}

function ctrlClick({ id, x, y }) {
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  execFileSync("xdotool", ["mousemove", "--sync", String(x), String(y)]);
  execFileSync("xdotool", ["keydown", "ctrl", "click", "1", "keyup", "ctrl"]);
}

test("Ctrl-click on a link with shell characters hands the handler one argument, the encoded URL", async () => {
  ctrlClick(await screenPoint("shell"));
  await waitFor(() => existsSync(record), { what: "the fake handler to run" });
  const args = readFileSync(record, "utf8").trimEnd().split("\n");
  assert.deepEqual(args, [new URL(SHELL_ADDRESS).href, "end"]);
  assert.equal(existsSync(path.join(home, "pwned")), false);
});

test("Ctrl-click on a link with a refused scheme launches nothing", async () => {
  // Only the link that can open is drawn as one.
  const drawn = await app.eval(
    "main",
    "return [...document.querySelectorAll('.cm-content .md-link')].map((e) => e.textContent)",
  );
  assert.deepEqual(drawn, ["shell"]);
  const before = readFileSync(record, "utf8");
  ctrlClick(await screenPoint("refused"));
  await sleep(1500);
  assert.equal(readFileSync(record, "utf8"), before);
  // The note is unchanged and the cursor did not move into the link.
  const text = await app.eval("main", "return document.querySelector('.cm-content').cmTile.view.state.doc.toString()");
  assert.equal(text, `[shell](${SHELL_ADDRESS}) and [refused](ftp://example.com/x)\n`);
});

test("mail links reach the mail program with no header but the five a mail link may carry", async () => {
  const answers = await app.eval(
    "main",
    `const settle = (p) => p.then(() => "opened", (e) => (typeof e === "string" ? e : e.message));
     const open = (url) => settle(window.__QUILLET__.invoke("opener|open_url", { url }));
     return [
       await open("mailto:x@y.z%3Fattach%3D%2Fetc%2Fpasswd"),
       await open("mailto:a@b.c?to=x@y.z%26attach%3D%2Fetc%2Fpasswd"),
       await open("mailto:x@y.z%253Fattach%253D%252Fetc%252Fpasswd"),
       await open("mailto:a@b.c?%61ttach=/etc/passwd&%53ubject=Hi%26attach%3D1"),
     ];`,
  );
  assert.deepEqual(answers, [
    "forbidden url: not a mail address",
    "forbidden url: not a mail address",
    "forbidden url: not a mail address",
    "opened",
  ]);
  // Only the last one started the mail program, with the attachment gone and the subject encoded.
  await waitFor(() => existsSync(mailLog), { what: "the fake mail program to run" });
  assert.equal(readFileSync(mailLog, "utf8"), "mailto:a@b.c?subject=Hi%26attach%3D1\n");
});
