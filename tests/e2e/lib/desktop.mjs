// The X desktop as the end-to-end tests see it from outside: window properties through xprop,
// frames with their decoration, and a panel that reserves the top of the screen.
import { execFile, execFileSync, spawn } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { findWindows, waitFor, windowInfo } from "./app.mjs";

const run = promisify(execFile);
export const PANEL = 25;
export const ALL_DESKTOPS = 0xffffffff;

export function prop(id, name) {
  try {
    return execFileSync("xprop", ["-id", id, name], { encoding: "utf8" });
  } catch {
    return "";
  }
}
export const numbers = (text) =>
  (text.split("=")[1] ?? "")
    .split(",")
    .map((n) => Number(n.trim()))
    .filter((n) => !Number.isNaN(n));
export const workArea = () =>
  numbers(execFileSync("xprop", ["-root", "_NET_WORKAREA"], { encoding: "utf8" })).slice(0, 4);
/** The work area of each desktop. */
const workAreas = () => {
  const all = numbers(execFileSync("xprop", ["-root", "_NET_WORKAREA"], { encoding: "utf8" }));
  return Array.from({ length: all.length / 4 }, (_, i) => all.slice(4 * i, 4 * i + 4));
};
export const states = (id) => prop(id, "_NET_WM_STATE");
export const desktopOf = (id) => numbers(prop(id, "_NET_WM_DESKTOP"))[0];
export const stickySupported = () =>
  execFileSync("xprop", ["-root", "_NET_SUPPORTED"], { encoding: "utf8" }).includes("_NET_WM_STATE_STICKY");

/** The window's outer frame (decoration included) and its content, in screen pixels. */
export function frameOf(id) {
  const inner = windowInfo(id);
  const [left, right, top, bottom] = numbers(prop(id, "_NET_FRAME_EXTENTS"));
  return {
    x: inner.x - left,
    y: inner.y - top,
    right: inner.x + inner.width + right,
    bottom: inner.y + inner.height + bottom,
    width: inner.width,
    height: inner.height,
    mapped: inner.mapped,
  };
}

/** A panel that reserves the top of the screen on every desktop, as a desktop's top bar does. */
export async function startPanel() {
  const panel = spawn("xmessage", ["-title", "quillet-panel", "-geometry", `1440x${PANEL}+0+0`, "panel"], {
    stdio: "ignore",
  });
  const [id] = await waitFor(() => findWindows("quillet-panel").length && findWindows("quillet-panel"), {
    what: "panel",
  });
  // The window manager takes the strut only once it manages the panel, so it is set until taken.
  await waitFor(
    async () => {
      await run("xprop", [
        "-id",
        id,
        "-f",
        "_NET_WM_STRUT_PARTIAL",
        "32c",
        "-set",
        "_NET_WM_STRUT_PARTIAL",
        `0, 0, ${PANEL}, 0, 0, 0, 0, 0, 0, 1439, 0, 0`,
      ]);
      // On every desktop, as a desktop's panel is (openbox ignores the sticky state).
      await run("xdotool", ["set_desktop_for_window", id, "-1"]);
      await sleep(100);
      return workAreas().every((area) => area.join() === `0,${PANEL},1440,${900 - PANEL}`);
    },
    { what: "the work area below the panel", interval: 200 },
  );
  return panel;
}
