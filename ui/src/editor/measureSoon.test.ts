// @vitest-environment jsdom
import { EditorView, ViewPlugin } from "@codemirror/view";
import { afterEach, expect, it, vi } from "vitest";
import { measureSoon } from "./measureSoon";

afterEach(() => vi.restoreAllMocks());

it.each([
  ["measures after an edit without waiting for a frame", true],
  ["leaves the measuring to the frame without it", false],
])("%s", async (_name, soon) => {
  // Frames never come: only the edit's own reading can measure.
  vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
  const reads: string[] = [];
  const requester = ViewPlugin.define((view) => ({
    update(update) {
      if (update.docChanged) view.requestMeasure({ read: () => reads.push(update.state.doc.toString()) });
    },
  }));
  const view = new EditorView({ doc: "12", extensions: soon ? [requester, measureSoon] : [requester] });
  document.body.append(view.dom);
  view.dispatch({ changes: { from: 2, insert: "3" } });
  expect(reads).toEqual([]);
  if (soon) await vi.waitFor(() => expect(reads).toEqual(["123"]));
  else {
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(reads).toEqual([]);
  }
  view.destroy();
});
