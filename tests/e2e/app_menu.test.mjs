// The app menu bar of the notes window as a user meets it: shown at the top of the window in the
// page's language, its Quit item and Ctrl+Q ending the app with status 0, and the page's own keys
// left to the page.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, findWindows, waitFor, windowInfo } from "./lib/app.mjs";

const run = promisify(execFile);
const xdotool = (...args) => run("xdotool", args);

/** A started app (compositing on, as users run it) with its notes window focused. */
async function started(language) {
  const app = new App(undefined, {
    env: {
      WEBKIT_DISABLE_COMPOSITING_MODE: null,
      QUILLET_TEST_PAGE_SETUP: `try {
        if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs"))
          localStorage.setItem("quillet:prefs", JSON.stringify({ language: "${language}", errorReportsAsked: true }));
      } catch {}`,
    },
  });
  await app.ready("main");
  await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
  const [id] = await waitFor(() => findWindows("Quillet").length === 1 && findWindows("Quillet"), {
    what: "the notes window",
  });
  await xdotool("windowactivate", "--sync", id);
  await waitFor(() => app.eval("main", "return document.hasFocus()"), { what: "the notes window focused" });
  return { app, id };
}

/** The height the window gives above its page: the menu bar's, when it is shown. */
async function menuBarHeight(app, id) {
  const page = await app.eval("main", "return window.innerHeight");
  return windowInfo(id).height - page;
}

/** Mapped override-redirect windows of the app's display: GTK's open menus. */
function popups() {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) (?:"[^"]*"|\(has no name\)).*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/gm)]
    .map(([, wid, width, height, x, y]) => ({ wid, width: +width, height: +height, x: +x, y: +y }))
    .filter(({ wid, width, height }) => {
      if (width < 40 || height < 40) return false;
      const info = execFileSync("xwininfo", ["-id", wid], { encoding: "utf8" });
      return /Override Redirect State: yes/.test(info) && /Map State: IsViewable/.test(info);
    });
}

/** Clicks the menu bar at `dx` from the window's left edge; resolves the menu that opened. */
async function openMenuAt(id, dx) {
  const { x, y } = windowInfo(id);
  const before = new Set(popups().map((p) => p.wid));
  await xdotool("mousemove", "--sync", String(x + dx), String(y + 10));
  await xdotool("click", "1");
  return waitFor(() => popups().find((p) => !before.has(p.wid)), { what: "a menu opened from the menu bar" });
}

describe("the notes window's menu bar", () => {
  test("is shown, opens its menus, follows the page's language, and its Quit ends the app with status 0", async () => {
    const { app, id } = await started("en");
    try {
      const height = await menuBarHeight(app, id);
      assert.ok(height >= 16 && height <= 48, `a menu bar above the page: ${height} px`);

      // The Window menu sits after "Quillet" and "Edit"; the Russian "Правка" is wider and moves it.
      const english = await openMenuAt(id, 14);
      await xdotool("key", "Right", "Right");
      const windowMenu = await waitFor(() => popups().find((p) => p.wid !== english.wid && p.x > english.x), {
        what: "the Window menu",
      });
      await xdotool("key", "Escape");
      await waitFor(() => popups().length === 0, { what: "the menus closed" });
      await app.eval(
        "main",
        `const key = "quillet:prefs";
         localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key)), language: "ru" }));
         setTimeout(() => location.reload(), 0);`,
      );
      await sleep(300);
      await app.ready("main");
      await waitFor(() => app.eval("main", "return !!document.querySelector('.cm-content')"), { what: "editor" });
      await xdotool("windowactivate", "--sync", id);
      await waitFor(
        async () => {
          const first = await openMenuAt(id, 14);
          await xdotool("key", "Right", "Right");
          const shown = await waitFor(() => popups().find((p) => p.wid !== first.wid && p.x > first.x), {
            what: "the Window menu in Russian",
          });
          await xdotool("key", "Escape");
          await waitFor(() => popups().length === 0, { what: "the menus closed" });
          return shown.x > windowMenu.x;
        },
        { what: "the menu bar relabelled in Russian", interval: 300 },
      );

      // Quit is the last item of the first menu.
      const menu = await openMenuAt(id, 14);
      await xdotool("mousemove", "--sync", String(menu.x + menu.width / 2), String(menu.y + menu.height - 14));
      await sleep(150);
      await xdotool("click", "1");
      const { code } = await app.exited;
      assert.equal(code, 0);
    } finally {
      await app.stop();
    }
  });

  test("Ctrl+Q typed into the note ends the app with status 0; Ctrl+Z stays the page's undo", async () => {
    const { app } = await started("ru");
    try {
      await app.eval("main", "document.querySelector('.cm-content').focus(); return true");
      await xdotool("type", "--delay", "40", "ab");
      await waitFor(() => app.eval("main", "return document.querySelector('.cm-content').textContent.includes('ab')"), {
        what: "typed text",
      });
      await xdotool("key", "--clearmodifiers", "ctrl+z");
      await waitFor(
        () => app.eval("main", "return !document.querySelector('.cm-content').textContent.includes('ab')"),
        {
          what: "the page's undo",
        },
      );
      assert.equal(app.proc.exitCode, null);
      await xdotool("key", "--clearmodifiers", "ctrl+q");
      const { code } = await app.exited;
      assert.equal(code, 0);
    } finally {
      await app.stop();
    }
  });
});
