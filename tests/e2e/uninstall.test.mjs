// Uninstalling the app from a copy installed in the home folder: exactly the app's own paths go,
// links are never followed, the notes and every other file stay, the secrets leave the keyring,
// and no path is ever run as a command.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App, executable, makeHome, waitFor } from "./lib/app.mjs";
import { startKeyring } from "./lib/keyring.mjs";

const ID = "com.orvane.quillet";

function write(file, text = "x") {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, text);
}

const exists = (p) => {
  try {
    lstatSync(p);
    return true;
  } catch {
    return false;
  }
};

/**
 * A home whose XDG folders have names a shell would read as something else, holding the app's
 * folders (one with a link out to a precious folder, the cache folder itself a link), an exported
 * desktop entry and icon, notes, and a copy of the test build installed as a user install.
 */
const OWN_HANDLER = `x-scheme-handler/quillet=${ID}.desktop`;
// The list as the install's xdg-mime left it, with other programs' lines around ours.
const MIMEAPPS = [
  "[Default Applications]",
  "x-scheme-handler/https=browser.desktop",
  OWN_HANDLER,
  "text/plain=editor.desktop",
  "",
  "[Added Associations]",
  `x-scheme-handler/quillet=other.desktop;${ID}.desktop;`,
  "",
].join("\n");

function stagedHome({ configOutside = null } = {}) {
  const home = makeHome();
  const xdg = {
    config: configOutside ?? path.join(home, "conf dir 'q'"),
    data: path.join(home, "$(touch pwned)", "-data"),
    cache: path.join(home, 'ca"che'),
    state: path.join(home, "st`touch pwned`ate"),
  };
  for (const dir of Object.values(xdg)) mkdirSync(dir, { recursive: true });
  const precious = path.join(home, "precious");
  write(path.join(precious, "keep.txt"), "mine");
  write(path.join(xdg.config, ID, "prefs.json"));
  write(path.join(xdg.config, "mimeapps.list"), MIMEAPPS);
  write(path.join(xdg.data, ID, "sync", "value"));
  symlinkSync(precious, path.join(xdg.data, ID, "to-precious"));
  const cacheTarget = path.join(home, "cache-target");
  write(path.join(cacheTarget, "recording.m4a"));
  symlinkSync(cacheTarget, path.join(xdg.cache, ID));
  write(path.join(xdg.state, ID, "log"));
  write(path.join(xdg.data, "applications", `${ID}.desktop`), "[Desktop Entry]\n");
  write(path.join(xdg.data, "icons/hicolor/128x128/apps", `${ID}.png`));
  write(path.join(home, "Documents/Quillet/Inbox.md"), "42 + 1\n");

  const install = path.join(xdg.data, `${ID}.app`);
  mkdirSync(install, { recursive: true });
  copyFileSync(executable, path.join(install, "quillet"));
  execFileSync("chmod", ["0755", path.join(install, "quillet")]);
  writeFileSync(path.join(install, "install.json"), JSON.stringify({ identifier: ID, executable: "quillet" }));
  const env = {
    XDG_CONFIG_HOME: xdg.config,
    XDG_DATA_HOME: xdg.data,
    XDG_CACHE_HOME: xdg.cache,
    XDG_STATE_HOME: xdg.state,
  };
  return { home, xdg, precious, cacheTarget, install, env };
}

const invoke = (app, cmd, args) =>
  app.eval(
    "main",
    `try { return { ok: true, value: await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}) }; }
     catch (e) { return { ok: false, error: String(e?.message ?? e) }; }`,
  );

/** Opens the dialog as the app menu does, ticks "Keep my data" if asked, and confirms. */
async function uninstallThroughDialog(app, keepData) {
  await app.eval("main", `await window.__QUILLET__.emit("uninstall", null)`);
  await waitFor(() => app.eval("main", `return !!document.querySelector(".modal .uninstall-list")`), {
    what: "dialog",
  });
  await app.eval(
    "main",
    `const box = document.querySelector(".uninstall-keep input");
     if (box.checked !== ${keepData}) box.click();
     document.querySelector(".modal button.is-danger").click();`,
  );
  await waitFor(() => app.eval("main", `return !!document.querySelector(".modal button.is-primary")`), {
    what: "result view",
  });
  return app.eval("main", `return document.querySelector(".modal").textContent`);
}

async function pressQuit(app) {
  // Pressed a moment after this script has answered, as the app may end at once.
  await app.eval("main", `setTimeout(() => document.querySelector(".modal button.is-primary").click(), 300)`);
  const end = await Promise.race([app.exited, sleep(20000).then(() => null)]);
  assert.ok(end, "the app ends after Quit");
  assert.equal(end.code, 0);
}

function findPwned(...roots) {
  const hits = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.name === "pwned") hits.push(full);
      if (entry.isDirectory()) walk(full);
    }
  };
  for (const root of roots) if (existsSync(root)) walk(root);
  return hits;
}

test("uninstall without kept data removes exactly the app's own paths", { timeout: 120000 }, async () => {
  const staged = stagedHome();
  const { home, xdg } = staged;
  const keyring = await startKeyring(home);
  const app = new App(home, { env: { ...staged.env, ...keyring.env }, exe: path.join(staged.install, "quillet") });
  try {
    await app.ready();
    for (const key of ["sync-session", "account-key"]) {
      assert.deepEqual(await invoke(app, "store_set", { key, value: `secret ${key}`, secret: true }), {
        ok: true,
        value: null,
      });
      assert.equal(keyring.items(key).length, 1, `${key} stored`);
    }

    const shown = await uninstallThroughDialog(app, false);
    assert.doesNotMatch(shown, /Couldn’t remove/);
    await pressQuit(app);

    // The exit script removes again what the running app wrote since; give it its moment.
    const gone = [
      path.join(xdg.config, ID),
      path.join(xdg.data, ID),
      path.join(xdg.cache, ID),
      path.join(xdg.state, ID),
      staged.install,
      path.join(xdg.data, "applications", `${ID}.desktop`),
      path.join(xdg.data, "icons/hicolor/128x128/apps", `${ID}.png`),
    ];
    await waitFor(() => gone.every((p) => !exists(p)), { what: "the app's paths removed", timeout: 30000 });
    assert.ok(existsSync(path.join(xdg.data, "Trash/files", `${ID}.app`, "quillet")), "install in the Trash");
    assert.equal(readFileSync(path.join(staged.precious, "keep.txt"), "utf8"), "mine");
    assert.ok(existsSync(path.join(staged.cacheTarget, "recording.m4a")), "the cache link's target stays");
    assert.equal(readFileSync(path.join(home, "Documents/Quillet/Inbox.md"), "utf8"), "42 + 1\n");
    for (const key of ["sync-session", "account-key"]) assert.deepEqual(keyring.items(key), [], `${key} deleted`);
    assert.deepEqual(findPwned(home, process.cwd(), os.tmpdir() + "/pwned"), []);
    // Only our handler line left the list; the line that names another program too stays.
    assert.equal(readFileSync(path.join(xdg.config, "mimeapps.list"), "utf8"), MIMEAPPS.replace(OWN_HANDLER + "\n", ""));
  } finally {
    await app.stop();
    await keyring.stop();
  }
});

/** Whether a removal after exit is still running (it waits for the app and its web processes). */
const removerRunning = () =>
  execFileSync("ps", ["-eo", "args"], { encoding: "utf8" })
    .split("\n")
    .some((line) => line.includes("--remove-after-exit"));

test("notes inside a data folder, or a data folder inside the notes, stay and are named", { timeout: 90000 }, async () => {
  const staged = stagedHome();
  const { home, xdg } = staged;
  // The documents folder lies inside the app's data folder; the state folder inside the notes.
  const documents = path.join(xdg.data, ID, "Docs");
  const notes = path.join(documents, "Quillet");
  write(path.join(notes, "Входящие.md"), "2 + 2\n");
  write(path.join(xdg.config, "user-dirs.dirs"), `XDG_DOCUMENTS_DIR="${documents}"\n`);
  const state = path.join(notes, ".state");
  write(path.join(state, ID, "log"));
  const app = new App(home, {
    env: { ...staged.env, XDG_STATE_HOME: state },
    exe: path.join(staged.install, "quillet"),
  });
  try {
    await app.ready();
    const shown = await uninstallThroughDialog(app, false);
    assert.match(shown, /Couldn’t remove:/);
    const listed = await app.eval("main", `return [...document.querySelectorAll(".modal code")].map((c) => c.textContent)`);
    assert.deepEqual(listed, [
      `~/${path.relative(home, path.join(xdg.data, ID))}`,
      `~/${path.relative(home, path.join(state, ID))}`,
    ]);
    await pressQuit(app);
    await waitFor(() => !exists(path.join(xdg.config, ID)) && !removerRunning(), {
      what: "the removal after exit to end",
      timeout: 30000,
    });
    assert.equal(readFileSync(path.join(notes, "Входящие.md"), "utf8"), "2 + 2\n");
    assert.ok(existsSync(path.join(state, ID, "log")));
    assert.ok(existsSync(path.join(xdg.data, ID, "sync", "value")), "the folder holding the notes stays whole");
  } finally {
    await app.stop();
  }
});

test("a link swapped in on the way to a data folder after the checks is not followed", { timeout: 90000 }, async () => {
  const staged = stagedHome();
  const { home, xdg } = staged;
  const elsewhere = path.join(home, "elsewhere");
  write(path.join(elsewhere, ID, "precious.txt"), "mine");
  const app = new App(home, { env: staged.env, exe: path.join(staged.install, "quillet") });
  try {
    await app.ready();
    const shown = await uninstallThroughDialog(app, false);
    assert.doesNotMatch(shown, /Couldn’t remove/);
    // While the app quits, its configuration folder becomes a link to another folder that holds
    // a folder of the app's name.
    await app.eval("main", `setTimeout(() => document.querySelector(".modal button.is-primary").click(), 300)`);
    renameSync(xdg.config, `${xdg.config}-real`);
    symlinkSync(elsewhere, xdg.config);
    const end = await Promise.race([app.exited, sleep(20000).then(() => null)]);
    assert.equal(end?.code, 0, "the app ends after Quit");
    await waitFor(() => !exists(path.join(xdg.data, ID)) && !removerRunning(), {
      what: "the removal after exit to end",
      timeout: 30000,
    });
    assert.equal(readFileSync(path.join(elsewhere, ID, "precious.txt"), "utf8"), "mine");
  } finally {
    await app.stop();
  }
});

test("a data folder outside the home stays and is named", { timeout: 90000 }, async () => {
  const outside = mkdtempSync(path.join(os.tmpdir(), "quillet-outside-"));
  const staged = stagedHome({ configOutside: outside });
  const app = new App(staged.home, { env: staged.env, exe: path.join(staged.install, "quillet") });
  try {
    await app.ready();
    const shown = await uninstallThroughDialog(app, false);
    assert.match(shown, /Couldn’t remove:/);
    assert.ok(shown.includes(path.join(outside, ID)), shown);
    await pressQuit(app);
    await waitFor(() => !exists(path.join(staged.xdg.data, ID)), { what: "data removed", timeout: 30000 });
    assert.ok(existsSync(path.join(outside, ID, "prefs.json")));
  } finally {
    await app.stop();
    rmSync(outside, { recursive: true, force: true });
  }
});

test("with the data kept only the app goes, and nothing runs after exit", { timeout: 90000 }, async () => {
  const staged = stagedHome();
  const { xdg } = staged;
  const app = new App(staged.home, { env: staged.env, exe: path.join(staged.install, "quillet") });
  try {
    await app.ready();
    await uninstallThroughDialog(app, true);
    assert.ok(!exists(staged.install), "install moved to the Trash");
    assert.ok(!exists(path.join(xdg.data, "applications", `${ID}.desktop`)));
    await pressQuit(app);
    await sleep(1500);
    assert.equal(removerRunning(), false);
    for (const dir of [xdg.config, xdg.data, xdg.state]) assert.ok(existsSync(path.join(dir, ID)), dir);
    assert.ok(lstatSync(path.join(xdg.cache, ID)).isSymbolicLink());
  } finally {
    await app.stop();
  }
});

test("the build folder's app is not installed and changes nothing", { timeout: 60000 }, async () => {
  const home = makeHome();
  write(path.join(home, ".config", ID, "prefs.json"));
  const app = new App(home);
  try {
    await app.ready();
    const answer = await invoke(app, "uninstall_app", { keepData: false });
    assert.deepEqual(answer, {
      ok: true,
      value: { place: "notInstalled", bundleFound: false, appTrashed: false, revealed: false, notRemoved: [] },
    });
    assert.ok(existsSync(path.join(home, ".config", ID, "prefs.json")));
    // With nothing pending, Quit only ends the app.
    await app.eval("main", `setTimeout(() => window.__QUILLET__.invoke("finish_uninstall", {}), 300)`);
    const end = await Promise.race([app.exited, sleep(10000).then(() => null)]);
    assert.equal(end?.code, 0, "Quit still ends the app");
    assert.ok(existsSync(path.join(home, ".config", ID, "prefs.json")));
  } finally {
    await app.stop();
  }
});
