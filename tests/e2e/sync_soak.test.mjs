// Two instances of the app, each with its own home, session bus and keyring, signed in to one
// account of the fake service on 127.0.0.1, sync the same notes while both type into the Inbox,
// an outside program edits the files, the service goes offline, answers errors and lets access
// tokens expire. Then both settle: every line either side saved is in both folders and on the
// server, and the folders are equal. Last, one instance pushes an edit of a note and quits for
// good while the other holds a waiting edit of that note: both edits survive on the other and on
// the server. QUILLET_SYNC_SOAK_SECONDS makes the busy phase longer (40 s by default).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App, homeEnv, makeHome, REPORTS_ANSWERED, waitFor } from "./lib/app.mjs";
import { createSyncService, listenSyncService } from "../fakes/syncService.mjs";
import { readSyncRecordText } from "./lib/syncRecords.mjs";

const KEY = "sb_publishable_" + "s".repeat(31);
const EMAIL = "soak@example.org";
const INBOX_FILE = "Входящие.md";
const BUSY_MS = Number(process.env.QUILLET_SYNC_SOAK_SECONDS ?? 40) * 1000;

let service;
let server;
const instances = [];

/** A session bus of its own, with gnome-keyring on it, for one home. */
async function privateBus(home) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    bus.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve(out.trim());
    });
    bus.on("exit", () => reject(new Error("dbus-daemon ended")));
  });
  const env = { ...homeEnv(home), DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("quillet-test");
  await waitFor(
    () =>
      execFileSync(
        "gdbus",
        ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus"].concat([
          "--method",
          "org.freedesktop.DBus.ListNames",
        ]),
        { env, encoding: "utf8" },
      ).includes("'org.freedesktop.secrets'"),
    { what: "the Secret Service" },
  );
  return {
    address,
    stop() {
      for (const proc of [keyring, bus]) if (proc.exitCode === null) proc.kill("SIGTERM");
    },
  };
}

async function startInstance(files) {
  const home = makeHome();
  const notes = path.join(home, "Documents", "Quillet");
  mkdirSync(notes, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(notes, name), text);
  const bus = await privateBus(home);
  const app = new App(home, {
    env: {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      QUILLET_TEST_SYNC_ORIGIN: server.url,
      QUILLET_TEST_API_ORIGIN: server.url,
      QUILLET_TEST_SYNC_KEY: KEY,
      // The sidebar, with the account plate at its foot, is open.
      QUILLET_TEST_PAGE_SETUP: `${REPORTS_ANSWERED}
        try { if (location.protocol === "app:") localStorage.setItem("quillet:sidebar-open", "true"); } catch {}`,
    },
  });
  const instance = { home, notes, bus, app, saved: [] };
  instances.push(instance);
  await app.ready("main");
  await waitFor(() => app.eval("main", "return !!document.querySelector('.note-editor .cm-content')"), {
    what: "the editor",
  });
  return instance;
}

/** Fills a React-controlled input and submits its form. */
const submit = (selector, value) => `
  const input = document.querySelector(${JSON.stringify(selector)});
  if (!input) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(value)});
  input.dispatchEvent(new Event("input", { bubbles: true }));
  await new Promise((r) => setTimeout(r, 50));
  input.form.requestSubmit();
  return true;`;

async function signIn({ app }) {
  await app.eval("main", "document.querySelector('.account-plate').click(); return true;");
  await waitFor(() => app.eval("main", submit("input[type=email]", EMAIL)), { what: "the e-mail form" });
  await waitFor(() => app.eval("main", submit("input[autocomplete=one-time-code]", "123456")), {
    what: "the code form",
  });
  await waitFor(
    () => app.eval("main", "return document.querySelector('.account-email')?.textContent === " + JSON.stringify(EMAIL)),
    { what: "signed in" },
  );
  await app.eval(
    "main",
    "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;",
  );
}

const noteFiles = (dir, prefix = "") =>
  readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.name.startsWith(".")
      ? []
      : entry.isDirectory()
        ? noteFiles(path.join(dir, entry.name), `${prefix}${entry.name}/`)
        : entry.name.endsWith(".md")
          ? [[`${prefix}${entry.name}`, readFileSync(path.join(dir, entry.name), "utf8")]]
          : [],
  );
const folder = ({ notes }) => Object.fromEntries(noteFiles(notes).sort(([a], [b]) => (a < b ? -1 : 1)));
const allText = (instance) => Object.values(folder(instance)).join("\n");

/** Types a line at the end of the Inbox in the notes window; true once the file holds it. */
async function typeLine({ app, notes }, line) {
  // Two instances share the display: the one typed into gets the focus first.
  const ids = execFileSync(
    "xdotool",
    ["search", "--onlyvisible", "--pid", String(app.proc.pid), "--name", "^Quillet$"],
    {
      encoding: "utf8",
    },
  )
    .trim()
    .split("\n")
    .filter(Boolean);
  if (ids.length > 0) execFileSync("xdotool", ["windowactivate", "--sync", ids[0]]);
  await app.eval(
    "main",
    `const el = document.querySelector(".note-editor .cm-content");
     el.focus();
     const selection = getSelection();
     selection.selectAllChildren(el);
     selection.collapseToEnd();
     return document.execCommand("insertText", false, ${JSON.stringify("\n" + line)});`,
  );
  try {
    await waitFor(() => readFileSync(path.join(notes, INBOX_FILE), "utf8").includes(line), { timeout: 8000 });
    return true;
  } catch {
    return false;
  }
}

/** The window gains the focus: it rescans the folder and syncs. */
const focus = ({ app }) => app.eval("main", "window.dispatchEvent(new Event('focus')); return true;");

const serverText = () =>
  service
    .rows(EMAIL)
    .filter((row) => !row.deleted)
    .map((row) => readSyncRecordText(row.data))
    .join("\n");

before(async () => {
  service = createSyncService({ publishableKey: KEY });
  server = await listenSyncService(service);
});

after(async () => {
  for (const { app, bus } of instances) {
    await app.stop().catch(() => {});
    bus.stop();
  }
  await server?.close().catch(() => {});
});

test("two instances keep every saved line through offline spells, errors and expired tokens", async () => {
  const a = await startInstance({ [INBOX_FILE]: "inbox\n", "Shop.md": "bread\n" });
  await signIn(a);
  await waitFor(() => service.rows(EMAIL).length >= 2, { what: "the first instance's notes on the server" });
  const b = await startInstance({});
  await signIn(b);
  await waitFor(() => existsSync(path.join(b.notes, "Shop.md")), { what: "the Shop on the second instance" });

  const saved = [];
  let serial = 0;
  const start = Date.now();
  let phase = "normal";
  while (Date.now() - start < BUSY_MS) {
    const elapsed = Date.now() - start;
    const next =
      elapsed < BUSY_MS * 0.25
        ? "normal"
        : elapsed < BUSY_MS * 0.45
          ? "offline"
          : elapsed < BUSY_MS * 0.65
            ? "errors"
            : "expired";
    if (next !== phase) {
      if (phase === "offline") await server.open();
      if (next === "offline") await server.close();
      if (next === "errors") service.fail((r) => r.path.startsWith("/rest/v1/notes"), 503, {}, 6);
      if (next === "expired") service.expireAccess();
      phase = next;
    }
    const who = [a, b][serial % 2];
    const line = `${who === a ? "a" : "b"}-${++serial}`;
    if (serial % 3 === 0) {
      // Another program edits the Shop note.
      appendFileSync(path.join(who.notes, "Shop.md"), `${line}\n`);
      saved.push(line);
    } else if (await typeLine(who, line)) {
      saved.push(line);
    }
    await focus(who);
    await sleep(300);
  }
  if (phase === "offline") await server.open();

  assert.ok(saved.length >= serial / 2, `saved ${saved.length} of ${serial} lines`);
  // Both settle.
  await waitFor(
    async () => {
      for (const instance of [a, b]) await focus(instance);
      await sleep(1500);
      const [ta, tb] = [allText(a), allText(b)];
      const server = serverText();
      return saved.every((line) => ta.includes(line) && tb.includes(line) && server.includes(line));
    },
    { timeout: 90000, interval: 500, what: "every saved line in both folders and on the server" },
  );
  await waitFor(
    async () => {
      for (const instance of [a, b]) await focus(instance);
      await sleep(1500);
      return JSON.stringify(folder(a)) === JSON.stringify(folder(b));
    },
    { timeout: 30000, interval: 500, what: "equal folders" },
  );

  // The second instance pushes an edit of the Inbox and quits for good while the first one's
  // own edit of it waits to go up.
  service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", 503, {}, 3);
  assert.ok(await typeLine(a, "last-a"), "typed on the first instance");
  await focus(a);
  await sleep(2000);
  assert.ok(await typeLine(b, "last-b"), "typed on the second instance");
  await focus(b);
  await waitFor(() => serverText().includes("last-b"), { timeout: 30000, what: "the second instance's last edit" });
  await b.app.stop({ keepHome: true });
  await waitFor(
    async () => {
      await focus(a);
      await sleep(1000);
      return ["last-a", "last-b"].every((line) => allText(a).includes(line) && serverText().includes(line));
    },
    { timeout: 60000, interval: 500, what: "both last edits on the staying instance and the server" },
  );
});
