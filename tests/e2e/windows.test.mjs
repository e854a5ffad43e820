// The notes window's placement, always-on-top and desktops, and the window events, seen from
// outside through the window manager (openbox) with a 25 px panel at the top of the screen.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { ALL_DESKTOPS, PANEL, desktopOf, frameOf, startPanel, states, stickySupported } from "./lib/desktop.mjs";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { App, executable, findWindows, homeEnv, waitFor, windowInfo } from "./lib/app.mjs";

const run = promisify(execFile);
const QUICK_TITLE = "Quillet — быстрая запись";

let app, panel, main;

/** Calls a command from a window's page; resolves {ok, value} or {ok: false, error}. */
function invoke(window, cmd, args) {
  return app.eval(
    window,
    `try { return { ok: true, value: await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})}) }; }
     catch (e) { return { ok: false, error: e }; }`,
  );
}

async function placed(window, place) {
  assert.deepEqual(await invoke(window, "place_window", { place }), { ok: true, value: null });
}

before(async () => {
  panel = await startPanel();
  app = new App();
  // The preview window loads its page on first use; a script for it is such a use.
  await Promise.all([app.ready("main"), app.ready("quick"), app.ready("preview")]);
  [main] = await waitFor(() => findWindows("Quillet").length && findWindows("Quillet"), { what: "the notes window" });
});
after(async () => {
  await app?.stop();
  panel?.kill();
});

describe("place_window", () => {
  test("side strips span the work area's height, decoration included, at the exact side", async () => {
    const cases = [
      { from: "main", side: "left", width: 100, x: 0, outer: 320 },
      { from: "quick", side: "right", width: 400, x: 1040, outer: 400 },
      { from: "main", side: "Left", width: 360, x: 1080, outer: 360 },
    ];
    for (const c of cases) {
      await placed(c.from, { kind: "side", side: c.side, width: c.width });
      const want = { x: c.x, y: PANEL, right: c.x + c.outer, bottom: 900 };
      await waitFor(
        () => {
          const f = frameOf(main);
          return f.x === want.x && f.y === want.y && f.right === want.right && f.bottom === want.bottom;
        },
        { what: `${c.side} ${c.width}: ${JSON.stringify(want)}, got ${JSON.stringify(frameOf(main))}` },
      );
    }
    // The frame read back is the strip's: outer corner and content size.
    const f = frameOf(main);
    assert.deepEqual(await invoke("main", "window_frame"), {
      ok: true,
      value: { x: 1080, y: PANEL, w: f.width, h: f.height },
    });
  });

  test("a frame is applied while reachable, else replaced by a centred one; window_frame reads it back", async () => {
    const cases = [
      { what: "kept", frame: { x: 200, y: 150, w: 700, h: 500 }, want: { x: 200, y: 150, w: 700, h: 500 } },
      {
        what: "5 px above the work area",
        frame: { x: 300, y: PANEL - 5, w: 800, h: 600 },
        want: { x: 300, y: PANEL - 5, w: 800, h: 600 },
      },
      {
        what: "20 px above",
        frame: { x: 300, y: PANEL - 20, w: 800, h: 600 },
        want: { x: 270, y: 112, w: 900, h: 700 },
      },
      {
        what: "from a monitor no longer there",
        frame: [3000, 100, 800, 600],
        want: { x: 270, y: 112, w: 900, h: 700 },
      },
      // Raised to 320 × 300 and then to the notes window's usual minimum width.
      { what: "tiny", frame: { x: 100, y: 100, w: 200, h: 100 }, want: { x: 100, y: 100, w: 420, h: 300 } },
    ];
    for (const c of cases) {
      await placed("main", { kind: "frame", frame: c.frame });
      await waitFor(
        async () => {
          const got = (await invoke("main", "window_frame")).value;
          const f = frameOf(main);
          return (
            Math.abs(got.y - c.want.y) <= 1 &&
            got.x === c.want.x &&
            got.w === c.want.w &&
            got.h === c.want.h &&
            f.x === got.x &&
            f.y === got.y &&
            f.width === got.w &&
            f.height === got.h
          );
        },
        { what: `${c.what}: ${JSON.stringify(c.want)}` },
      );
    }
  });

  test("a maximized window is restored first, and a call made meanwhile answers after the placement", async () => {
    await run("wmctrl", ["-i", "-r", main, "-b", "add,maximized_vert,maximized_horz"]);
    await waitFor(() => states(main).includes("_NET_WM_STATE_MAXIMIZED_HORZ"), { what: "maximized" });
    await waitFor(async () => (await invoke("main", "window_frame")).value.w > 1000, {
      what: "the page sees it maximized",
    });
    // Without the wait in line, the frame query would answer first.
    const order = await app.eval(
      "main",
      `const q = window.__QUILLET__, order = [];
       await Promise.all([
         q.invoke("place_window", { place: { kind: "side", side: "left", width: 520 } }).then((v) => order.push(["place", v])),
         q.invoke("window_frame").then(() => order.push(["frame"])),
       ]);
       return order;`,
    );
    assert.deepEqual(order, [["place", null], ["frame"]]);
    assert.equal(/MAXIMIZED/.test(states(main)), false);
    let f;
    await waitFor(
      () => {
        f = frameOf(main);
        return f.x === 0 && f.y === PANEL && f.right === 520 && f.bottom === 900;
      },
      { what: "the strip" },
    ).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(f)}`));
  });

  test("malformed places are refused with the key named", async () => {
    const answer = await invoke("quick", "place_window", { place: { kind: "side", side: "left" } });
    assert.deepEqual(answer, {
      ok: false,
      error: "invalid args `place` for command `place_window`: missing field `width`",
    });
  });
});

describe("set_on_top", () => {
  test("pinned: above and on every desktop; unpinned: back on the desktop where it was pinned", async () => {
    await run("wmctrl", ["-s", "1"]);
    await waitFor(() => desktopOf(main) !== undefined, { what: "desktops" });
    await run("wmctrl", ["-i", "-r", main, "-t", "1"]);
    await waitFor(() => desktopOf(main) === 1, { what: "the window on desktop 2" });

    assert.deepEqual(await invoke("main", "set_on_top", { on: true }), { ok: true, value: null });
    // Window managers without the sticky state (openbox) show it as the desktop of all desktops.
    const sticky = stickySupported() ? /STICKY/ : /./;
    await waitFor(() => /ABOVE/.test(states(main)) && sticky.test(states(main)), { what: "above and sticky" });
    await waitFor(() => desktopOf(main) === ALL_DESKTOPS, { what: "on all desktops" });

    await run("wmctrl", ["-s", "3"]);
    assert.deepEqual(await invoke("main", "set_on_top", { on: false }), { ok: true, value: null });
    await waitFor(() => !/ABOVE|STICKY/.test(states(main)), { what: "neither above nor sticky" });
    await waitFor(() => desktopOf(main) === 1, { what: `back on desktop 2, got ${desktopOf(main)}` });
    await run("wmctrl", ["-s", "0"]);
    await run("wmctrl", ["-i", "-r", main, "-t", "0"]);
  });

  test("only the notes window may pin it; arguments are read first", async () => {
    assert.deepEqual(await invoke("quick", "set_on_top", { on: true }), { ok: false, error: "only the notes window" });
    assert.deepEqual(await invoke("preview", "set_on_top", { on: true }), {
      ok: false,
      error: "only the notes window",
    });
    const refused = await invoke("quick", "set_on_top", { on: "yes" });
    assert.match(refused.error, /^invalid args `on` for command `set_on_top`/);
    await sleep(200);
    assert.equal(/ABOVE|STICKY/.test(states(main)), false);
  });
});

describe("window events", () => {
  test("closing the notes window hides it and the app runs on; a second start shows it where it was", async () => {
    await placed("main", { kind: "frame", frame: { x: 150, y: 120, w: 800, h: 560 } });
    await waitFor(() => frameOf(main).x === 150 && frameOf(main).width === 800, { what: "placed" });
    await run("wmctrl", ["-i", "-c", main]);
    await waitFor(() => !windowInfo(main).mapped, { what: "hidden" });
    assert.equal(app.proc.exitCode, null);
    assert.equal(await app.eval("main", "return document.readyState"), "complete");

    await run(executable, [], { env: homeEnv(app.home), timeout: 20000 });
    await waitFor(() => windowInfo(main).mapped, { what: "shown again" });
    const f = frameOf(main);
    assert.deepEqual([f.x, f.y, f.width, f.height], [150, 120, 800, 560]);
  });

  test("the quick-entry window hides when another window takes the focus", async () => {
    const shown = () => findWindows(QUICK_TITLE).length === 1;
    await run("xdotool", ["key", "--clearmodifiers", "ctrl+shift+space"]);
    await waitFor(shown, { what: "quick window shown" });
    await waitFor(() => app.eval("quick", "return document.hasFocus()"), { what: "quick window focused" });
    await run("xdotool", ["windowactivate", main]);
    await waitFor(() => !shown(), { what: "quick window hidden" });
    assert.equal(await app.eval("quick", "return document.readyState"), "complete", "the page lives on");
  });
});
