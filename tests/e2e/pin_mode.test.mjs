// Pin mode of the notes window, driven by its pin button and seen from outside through the window
// manager (openbox) with a 25 px panel at the top of a 1440 × 900 screen.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { ALL_DESKTOPS, PANEL, desktopOf, frameOf, startPanel, states, stickySupported } from "./lib/desktop.mjs";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, findWindows, waitFor } from "./lib/app.mjs";

const run = promisify(execFile);
// Longer than the page's quiet time after a placement plus its calm time after a move.
const SETTLE_MS = 1500;

let app, panel, main;

const sticky = () => (stickySupported() ? /STICKY/ : /./);
const above = () => /ABOVE/.test(states(main));

function invoke(cmd, args) {
  return app.eval(
    "main",
    `return await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`,
  );
}

/** What the page holds: the pinned preference, the sidebar, and the stored pin places. */
function page() {
  return app.eval(
    "main",
    `const pin = document.querySelector(".pin-tool");
     return {
       pinned: pin ? pin.getAttribute("aria-pressed") === "true" : null,
       list: document.querySelector(".sidebar") !== null,
       places: JSON.parse(localStorage.getItem("quillet:pin-places") ?? "null"),
     };`,
  );
}

async function clickPin(want) {
  await app.eval("main", `document.querySelector(".pin-tool").click(); return true;`);
  await waitFor(async () => (await page()).pinned === want, { what: want ? "pinned" : "unpinned" });
}

/** Stores preferences (and the sidebar state) and loads the page again, as a restart of it would. */
async function reloadWith(prefs, sidebarOpen = true) {
  await app.eval(
    "main",
    `const p = JSON.parse(localStorage.getItem("quillet:prefs") ?? "{}") ?? {};
     localStorage.setItem("quillet:prefs", JSON.stringify({ ...p, errorReportsAsked: true, ...${JSON.stringify(prefs)} }));
     localStorage.setItem("quillet:sidebar-open", ${JSON.stringify(JSON.stringify(sidebarOpen))});
     window.__old = true;
     setTimeout(() => location.reload(), 50);
     return true;`,
  );
  await waitFor(
    () =>
      app.eval(
        "main",
        `return !window.__old && document.readyState === "complete" && document.querySelector(".pin-tool") !== null`,
      ),
    { what: "the page loaded again" },
  );
}

async function frameIs(want, what) {
  let f;
  await waitFor(
    () => {
      f = frameOf(main);
      return Object.entries(want).every(([k, v]) => Math.abs(f[k] - v) <= 1);
    },
    { what },
  ).catch((e) => assert.fail(`${e.message}: got ${JSON.stringify(f)}, want ${JSON.stringify(want)}`));
}

const usual = { x: 200, y: 150, w: 800, h: 560 };
async function placeUsual() {
  await invoke("place_window", { place: { kind: "frame", frame: usual } });
  await frameIs({ x: usual.x, y: usual.y, width: usual.w, height: usual.h }, "the usual frame");
}

before(async () => {
  panel = await startPanel();
  app = new App();
  await app.ready("main");
  [main] = await waitFor(() => findWindows("Quillet").length && findWindows("Quillet"), { what: "the notes window" });
});
after(async () => {
  await app?.stop();
  panel?.kill();
});

describe("pin mode", () => {
  test("defaults: a 420 px strip at the right, above and on every desktop; unpin brings all back", async () => {
    await reloadWith({});
    await placeUsual();
    await clickPin(true);
    await frameIs({ x: 1440 - 420, y: PANEL, right: 1440, bottom: 900 }, "the right strip");
    await waitFor(() => above() && sticky().test(states(main)), { what: "above and sticky" });
    await waitFor(() => desktopOf(main) === ALL_DESKTOPS, { what: "on all desktops" });
    assert.equal((await page()).list, false);

    await sleep(SETTLE_MS);
    await clickPin(false);
    await frameIs({ x: usual.x, y: usual.y, width: usual.w, height: usual.h }, "the usual frame again");
    await waitFor(() => !/ABOVE|STICKY/.test(states(main)), { what: "neither above nor sticky" });
    await sleep(SETTLE_MS);
    const after = await page();
    assert.equal(after.list, true);
    // The window manager's answers to the app's own placements are not taken for the user's moves.
    assert.deepEqual(after.places, { usual, pinned: null, pinnedFor: null, listBefore: true });
  });

  test("pinned on another desktop, unpinned elsewhere: back on the desktop where it was pinned", async () => {
    await run("wmctrl", ["-s", "1"]);
    await run("wmctrl", ["-i", "-r", main, "-t", "1"]);
    await waitFor(() => desktopOf(main) === 1, { what: "the window on desktop 2" });
    await clickPin(true);
    await waitFor(() => desktopOf(main) === ALL_DESKTOPS, { what: "on all desktops" });
    // The panel is on this desktop too: the strip spans the work area below it here as well.
    await frameIs({ x: 1440 - 420, y: PANEL, right: 1440, bottom: 900 }, "the right strip on desktop 2");
    await sleep(SETTLE_MS);
    await run("wmctrl", ["-s", "2"]);
    await clickPin(false);
    await waitFor(() => desktopOf(main) === 1, { what: "back on desktop 2" });
    await run("wmctrl", ["-s", "0"]);
    await run("wmctrl", ["-i", "-r", main, "-t", "0"]);
    await waitFor(() => desktopOf(main) === 0, { what: "back on desktop 1" });
    await placeUsual();
    await sleep(SETTLE_MS);
  });

  test("a moved strip is pinned again where it was moved; a new width gives the side strip", async () => {
    await clickPin(true);
    await frameIs({ x: 1020, y: PANEL, right: 1440, bottom: 900 }, "the right strip");
    await sleep(SETTLE_MS);
    // Along the top of the work area, so that the whole strip stays on the screen.
    await run("wmctrl", ["-i", "-r", main, "-e", "0,700,-1,-1,-1"]);
    await waitFor(() => frameOf(main).x !== 1020, { what: "moved" });
    const moved = frameOf(main);
    await waitFor(async () => (await page()).places.pinnedFor === "right:420", { what: "the moved frame recorded" });

    await clickPin(false);
    await frameIs({ x: usual.x, y: usual.y, width: usual.w, height: usual.h }, "the usual frame");
    await sleep(SETTLE_MS);
    await clickPin(true);
    // The width may be raised to the notes window's minimum; the rest is the frame as moved.
    await frameIs({ x: moved.x, y: moved.y, height: moved.height }, "the moved frame");
    await sleep(SETTLE_MS);
    await clickPin(false);
    await frameIs({ x: usual.x, y: usual.y }, "unpinned");

    await reloadWith({ pinWidth: 520 });
    await clickPin(true);
    await frameIs({ x: 1440 - 520, y: PANEL, right: 1440, bottom: 900 }, "the 520 px strip");
    await sleep(SETTLE_MS);
    await clickPin(false);
    await frameIs({ x: usual.x, y: usual.y }, "unpinned");
  });

  test("without on top the strip is placed but not above; with stay the frame is kept, above", async () => {
    await reloadWith({ pinWidth: 420, pinSide: "left", pinOnTop: false });
    await clickPin(true);
    await frameIs({ x: 0, y: PANEL, right: 420, bottom: 900 }, "the left strip");
    await sleep(SETTLE_MS);
    assert.equal(above(), false);
    await clickPin(false);
    await frameIs({ x: usual.x, y: usual.y }, "unpinned");

    await reloadWith({ pinSide: "stay", pinOnTop: true });
    await sleep(SETTLE_MS);
    await clickPin(true);
    await waitFor(above, { what: "above" });
    await sleep(SETTLE_MS);
    await frameIs({ x: usual.x, y: usual.y, width: usual.w, height: usual.h }, "the frame kept");
    await clickPin(false);
    await waitFor(() => !above(), { what: "not above" });
  });

  test("restarted while pinned: on top at once, in the frame it had, and unpinning goes back", async () => {
    await reloadWith({ pinSide: "left" });
    await clickPin(true);
    await frameIs({ x: 0, y: PANEL, right: 420, bottom: 900 }, "the left strip");
    await sleep(SETTLE_MS);
    const strip = frameOf(main);

    const home = app.home;
    await app.stop({ keepHome: true });
    app = new App(home);
    await app.ready("main");
    [main] = await waitFor(() => findWindows("Quillet").length && findWindows("Quillet"), { what: "the notes window" });
    await waitFor(above, { what: "above at start" });
    await sleep(SETTLE_MS);
    // The restored width may be raised to the notes window's minimum; the rest is the strip's.
    await frameIs({ x: strip.x, y: strip.y, height: strip.height }, "the frame it had");
    assert.equal((await page()).pinned, true);
    await clickPin(false);
    await frameIs({ x: usual.x, y: usual.y, width: usual.w, height: usual.h }, "the usual frame");
    await waitFor(() => !above(), { what: "not above" });
  });
});

describe("window events", () => {
  test("a user move reaches the page as window:moved; an unchanged configure sends nothing", async () => {
    await app.eval(
      "main",
      `window.__events = [];
       const q = window.__QUILLET__;
       for (const name of ["window:moved", "window:resized"]) await q.listen(name, () => window.__events.push(name), "main");
       return true;`,
    );
    const events = () => app.eval("main", "return window.__events.splice(0)");
    const { width, height } = frameOf(main);
    await run("xdotool", ["windowsize", main, String(width), String(height)]);
    await sleep(500);
    assert.deepEqual(await events(), []);

    await run("xdotool", ["windowmove", main, "260", "180"]);
    await waitFor(async () => (await app.eval("main", "return window.__events.length")) > 0, { what: "an event" });
    await sleep(300);
    assert.deepEqual([...new Set(await events())], ["window:moved"]);

    await run("xdotool", ["windowsize", main, String(width + 40), String(height)]);
    await waitFor(async () => (await app.eval("main", "return window.__events.length")) > 0, { what: "an event" });
    await sleep(300);
    assert.ok((await events()).includes("window:resized"));
  });
});
