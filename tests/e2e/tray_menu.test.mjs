// The tray item on the session bus (seen through a stand-in StatusNotifierWatcher and gdbus, as a
// panel sees it) and the app menu exported over D-Bus, in both languages.
import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, executable, findWindows, makeHome, waitFor } from "./lib/app.mjs";

const run = promisify(execFile);
const watcherExe = path.join(path.dirname(executable), "quillet_sni_watcher");
const ITEM = "org.kde.StatusNotifierItem";
const RU = ["Открыть Quillet", "Быстрая запись", "Настройки…", "Проверить обновления…", "", "Выйти"];
const EN = ["Open Quillet", "Quick entry", "Settings…", "Check for Updates…", "", "Quit Quillet"];

/** Starts the stand-in watcher; `registrations` collects the items that register. */
async function startWatcher() {
  const proc = spawn(watcherExe, [], { stdio: ["ignore", "pipe", "inherit"] });
  const watcher = { proc, registrations: [], ready: false };
  let buffer = "";
  proc.stdout.on("data", (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      if (line === "ready") watcher.ready = true;
      const m = line.match(/^registered (\S+) (\S+)$/);
      if (m) watcher.registrations.push({ service: m[1], sender: m[2] });
    }
  });
  await waitFor(() => watcher.ready, { what: "watcher on the bus" });
  return watcher;
}

async function stopWatcher(watcher) {
  if (!watcher || watcher.proc.exitCode !== null) return;
  watcher.proc.kill("SIGTERM");
  await new Promise((resolve) => watcher.proc.on("exit", resolve));
}

const gdbus = async (dest, objectPath, method, ...args) =>
  (
    await run("gdbus", [
      "call",
      "--session",
      "--dest",
      dest,
      "--object-path",
      objectPath,
      "--method",
      method,
      "--",
      ...args,
    ])
  ).stdout;

const property = (service, name) =>
  gdbus(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", ITEM, name);

/** The tray menu's items as [id, label] pairs (a separator has the empty label). */
async function trayMenu(service) {
  const menuPath = (await property(service, "Menu")).match(/objectpath '([^']+)'/)[1];
  const layout = await gdbus(service, menuPath, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
  return [...layout.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)].map(([, id, props]) => [
    Number(id),
    props.match(/'label': <'([^']*)'>/)?.[1] ?? "",
  ]);
}

const trayLabels = async (service) => (await trayMenu(service)).map(([, label]) => label);

async function clickTrayItem(service, label) {
  const [id] = (await trayMenu(service)).find(([, l]) => l === label);
  const menuPath = (await property(service, "Menu")).match(/objectpath '([^']+)'/)[1];
  await gdbus(service, menuPath, "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0");
}

/** Writes preferences and reloads the notes window, which then sends its labels and tray choice. */
async function reloadWithPrefs(app, prefs) {
  await app.eval(
    "main",
    `const key = "quillet:prefs";
     localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key) ?? "{}"), ...${JSON.stringify(prefs)} }));
     setTimeout(() => location.reload(), 0);`,
  );
  await sleep(300);
  await app.ready("main");
  await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
}

const mainShown = () => findWindows("Quillet").length > 0;

describe("the tray item and the app menu", () => {
  let app, watcher, service;
  before(async () => {
    watcher = await startWatcher();
    app = new App();
    await app.ready("main");
    await waitFor(() => watcher.registrations.length > 0, { what: "the item registers" });
    service = watcher.registrations[0].service;
    await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
  });
  after(async () => {
    await app?.stop();
    await stopWatcher(watcher);
  });

  test("the item's properties and its menu follow the page's language", async () => {
    assert.match(await property(service, "Id"), /'main-tray'/);
    assert.match(await property(service, "Title"), /'Quillet'/);
    assert.match(await property(service, "ItemIsMenu"), /false/);
    assert.match(await property(service, "Status"), /'Active'/);
    const pixmap = await property(service, "IconPixmap");
    assert.match(pixmap, /\[\(44, 44, /);
    // By name from the icon theme; a build run where it was built brings no theme folder of its own.
    assert.match(await property(service, "IconName"), /^\(<'com\.orvane\.quillet\.tray'>,\)$/m);
    assert.match(await property(service, "IconThemePath"), /^\(<''>,\)$/m);

    await reloadWithPrefs(app, { language: "ru" });
    await waitFor(async () => JSON.stringify(await trayLabels(service)) === JSON.stringify(RU), {
      what: "Russian tray menu",
    });

    await reloadWithPrefs(app, { language: "en" });
    await waitFor(async () => JSON.stringify(await trayLabels(service)) === JSON.stringify(EN), {
      what: "English tray menu",
    });
    assert.match(await property(service, "ToolTip"), /'Quillet'/);
    const menubar = await gdbus(
      "com.orvane.quillet",
      "/com/orvane/quillet/menus/menubar",
      "org.gtk.Menus.Start",
      `[${[...Array(16).keys()].join(", ")}]`,
    );
    for (const label of ["Edit", "Window", "Undo", "Select All", "What’s New…", "Check for Updates…", "Quit Quillet"]) {
      assert.ok(menubar.includes(`'${label}'`), `app menu has ${label}: ${menubar}`);
    }
    await reloadWithPrefs(app, { language: "ru" });
    await waitFor(async () => JSON.stringify(await trayLabels(service)) === JSON.stringify(RU), {
      what: "Russian tray menu again",
    });
  });

  test("Activate shows the hidden notes window; the update item gives the page one check-updates", async () => {
    // The window manager's close: the notes window hides.
    await run("wmctrl", ["-F", "-c", "Quillet"]);
    await waitFor(() => !mainShown(), { what: "notes window hidden" });
    await gdbus(service, "/StatusNotifierItem", `${ITEM}.Activate`, "0", "0");
    await waitFor(mainShown, { what: "notes window shown by Activate" });

    await app.eval(
      "main",
      `window.__events = []; for (const e of ["check-updates", "open-settings", "open-whats-new"])
         await window.__QUILLET__.listen(e, () => window.__events.push(e));`,
    );
    await clickTrayItem(service, RU[3]);
    await waitFor(() => app.eval("main", "return window.__events.length > 0"), { what: "event" });
    await sleep(300);
    assert.deepEqual(await app.eval("main", "return window.__events"), ["check-updates"]);
  });

  test("the app menu's own item shows the notes window and sends one event", async () => {
    await app.eval("main", "window.__events = []");
    const exported = await run("gdbus", [
      "call",
      "--session",
      "--dest",
      "com.orvane.quillet",
      "--object-path",
      "/com/orvane/quillet",
      "--method",
      "org.gtk.Actions.Activate",
      "whats-new",
      "[]",
      "{}",
    ]).catch((e) => e);
    assert.ok(!(exported instanceof Error), String(exported));
    await waitFor(() => app.eval("main", "return window.__events.length > 0"), { what: "event" });
    await sleep(300);
    assert.deepEqual(await app.eval("main", "return window.__events"), ["open-whats-new"]);
  });

  test("the tray preference off makes the same item passive, on makes it active", async () => {
    await reloadWithPrefs(app, { trayIcon: false });
    await waitFor(async () => /'Passive'/.test(await property(service, "Status")), { what: "Passive" });
    await reloadWithPrefs(app, { trayIcon: true });
    await waitFor(async () => /'Active'/.test(await property(service, "Status")), { what: "Active" });
    assert.equal(watcher.registrations.length, 1);
  });

  test("the menu's quit ends the app with status 0", async () => {
    await clickTrayItem(service, RU[5]);
    const { code } = await app.exited;
    assert.equal(code, 0);
  });
});

describe("without a tray host", () => {
  let app, watcher;
  after(async () => {
    await app?.stop();
    await stopWatcher(watcher);
  });

  test("the app starts quietly, and a watcher started later gets the item", async () => {
    app = new App();
    await app.ready("main");
    await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
    await sleep(500);
    // The test machine has no session or accessibility bus for the sandboxed web processes, and
    // they say so on the shared standard error; the app itself must say nothing.
    const ownLines = app.stderr
      .split("\n")
      .filter((line) => line.trim() !== "")
      .filter(
        (line) =>
          !/^\*\* \((WebKitWebProcess|process):\d+\): WARNING \*\*: .*(Failed to connect to bus|a11y bus)/.test(line),
      );
    assert.deepEqual(ownLines, []);
    watcher = await startWatcher();
    await waitFor(() => watcher.registrations.length > 0, { what: "the item registers with a late watcher" });
  });
});

describe("a user install", () => {
  let app, watcher;
  after(async () => {
    await app?.stop();
    await stopWatcher(watcher);
  });

  test("names its own icon theme folder, which holds the tray icon and its one-colour variant", async () => {
    // The test build packed and installed as a user installs the archive.
    const home = makeHome();
    const data = path.join(home, ".local/share");
    const packed = path.join(home, "package");
    const archive = execFileSync(
      path.resolve(import.meta.dirname, "../../tools/make-package.sh"),
      [executable, packed],
      {
        encoding: "utf8",
      },
    ).trim();
    mkdirSync(path.join(packed, "unpacked"));
    execFileSync("tar", ["-xzf", archive, "-C", path.join(packed, "unpacked")]);
    execFileSync(path.join(packed, "unpacked/com.orvane.quillet.app/install-user.sh"), {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: data },
      stdio: "pipe",
    });
    watcher = await startWatcher();
    app = new App(home, { exe: path.join(data, "com.orvane.quillet.app/quillet") });
    await app.ready("main");
    await waitFor(() => watcher.registrations.length > 0, { what: "the item registers" });
    const service = watcher.registrations[0].service;
    const themes = (await property(service, "IconThemePath")).match(/^\(<'([^']*)'>,\)$/m)[1];
    assert.equal(themes, path.join(data, "com.orvane.quillet.app/share/icons"));
    const name = (await property(service, "IconName")).match(/^\(<'([^']*)'>,\)$/m)[1];
    for (const icon of [name, `${name}-symbolic`]) {
      const file = path.join(themes, "hicolor/scalable/apps", `${icon}.svg`);
      assert.ok(existsSync(file), file);
      assert.match(readFileSync(file, "utf8"), /^<svg /);
      // The same icons are in the user's own icon theme, for panels that look only there.
      assert.ok(existsSync(path.join(data, "icons/hicolor/scalable/apps", `${icon}.svg`)), icon);
    }
  });
});
