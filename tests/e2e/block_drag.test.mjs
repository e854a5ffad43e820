// Dragging a list item with its nested item by the block handle in the real app, with the X
// pointer (xdotool): the handle shows at the hovered line and the block lands where it is dropped.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { App, findWindows, waitFor, windowInfo } from "./lib/app.mjs";

let app;
before(async () => {
  app = new App();
  await app.ready("main");
  await waitFor(() => app.eval("main", "return !!document.querySelector('.note-editor .cm-content')"), {
    what: "editor",
  });
});
after(async () => app?.stop());

const VIEW = `document.querySelector(".note-editor .cm-content").cmTile.view`;
const xdotool = (...args) => execFileSync("xdotool", args);

/** Screen point in the given part (0 top, 1 bottom) of line `index` (0-based), at the text's middle. */
async function linePoint(index, part) {
  const inPage = await app.eval(
    "main",
    `const view = ${VIEW};
     const block = view.lineBlockAt(view.state.doc.line(${index + 1}).from);
     const content = view.contentDOM.getBoundingClientRect();
     return { x: content.left + content.width / 2, y: view.documentTop + block.top + (block.bottom - block.top) * ${part} };`,
  );
  const [id] = findWindows("Quillet");
  const win = await app.pageOrigin(id);
  return { id, x: Math.round(win.x + inPage.x), y: Math.round(win.y + inPage.y) };
}

test("a list item and its nested item move below the next item by the handle", async () => {
  await app.eval(
    "main",
    `const view = ${VIEW};
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "first\\n- a\\n  - b\\n- c\\nlast" } });
     return true;`,
  );
  const from = await linePoint(1, 0.5);
  xdotool("windowactivate", "--sync", from.id);
  xdotool("mousemove", "--sync", String(from.x), String(from.y));
  const handle = await waitFor(
    () =>
      app.eval(
        "main",
        `const h = document.querySelector(".cm-block-handle");
         if (!h || h.style.display === "none") return null;
         const r = h.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      ),
    { what: "the handle" },
  );
  const win = await app.pageOrigin(from.id);
  xdotool("mousemove", "--sync", String(Math.round(win.x + handle.x)), String(Math.round(win.y + handle.y)));
  xdotool("mousedown", "1");
  const to = await linePoint(3, 0.75);
  xdotool("mousemove", "--sync", String(to.x), String(to.y - 4));
  xdotool("mousemove", "--sync", String(to.x), String(to.y));
  await waitFor(() => app.eval("main", `return document.querySelector(".cm-block-drop")?.style.display === ""`), {
    what: "the drop line",
  });
  xdotool("mouseup", "1");
  const text = await waitFor(
    async () => {
      const doc = await app.eval("main", `return ${VIEW}.state.doc.toString()`);
      return doc !== "first\n- a\n  - b\n- c\nlast" && doc;
    },
    { what: "the move" },
  );
  assert.equal(text, "first\n- c\n- a\n  - b\nlast");
});
