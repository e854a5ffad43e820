import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import { App, findWindows, waitFor, windowInfo } from "./lib/app.mjs";

const notesWindow = () => waitFor(() => findWindows("Quillet")[0], { what: "the notes window" });

test("the notes window's frame survives a restart", async () => {
  const first = new App();
  await first.ready("main");
  const id = await notesWindow();
  const placed = windowInfo(id);
  execFileSync("xdotool", ["windowsize", id, "1000", "700"]);
  execFileSync("xdotool", ["windowmove", id, "200", "150"]);
  const moved = await waitFor(
    () => {
      const info = windowInfo(id);
      const resized = info.width === 1000 && info.height === 700;
      return resized && (info.x !== placed.x || info.y !== placed.y) ? info : null;
    },
    { what: "the window to take its new frame" },
  );
  await first.stop({ keepHome: true });

  const second = new App(first.home);
  try {
    await second.ready("main");
    const again = windowInfo(await notesWindow());
    assert.deepEqual(
      { x: again.x, y: again.y, width: again.width, height: again.height },
      { x: moved.x, y: moved.y, width: 1000, height: 700 },
    );
  } finally {
    await second.stop();
  }
});
