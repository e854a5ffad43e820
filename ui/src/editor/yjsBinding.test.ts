// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import { EditorSelection, Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { mountEditor, showCursor } from "./editorTesting";
import { DRIFT_CHECK_MS, deltaToChanges, sameText, yjsBinding } from "./yjsBinding";

type Recorded = { origin: unknown; delta: unknown };

let view: EditorView | null = null;
afterEach(() => view?.destroy());

function bound(text: string) {
  const doc = new Y.Doc();
  const ytext = doc.getText("md");
  ytext.insert(0, text.replace("|", ""));
  const recorded: Recorded[] = [];
  ytext.observe((event, tr) => recorded.push({ origin: tr.origin, delta: event.delta }));
  const editor = mountEditor(text, [yjsBinding(ytext)]);
  view = editor.view;
  return { doc, ytext, recorded, view: editor.view, changes: editor.changes };
}

describe("editor to shared text", () => {
  it("sends a typed digit as one transaction with origin editor holding just that insertion", () => {
    const { ytext, recorded, view, changes } = bound("2+2|\nmilk");
    view.dispatch(view.state.replaceSelection("0"), { userEvent: "input.type" });
    expect(ytext.toString()).toBe("2+20\nmilk");
    expect(recorded).toEqual([{ origin: "editor", delta: [{ retain: 3 }, { insert: "0" }] }]);
    expect(changes).toEqual(["2+20\nmilk"]);
  });

  it("replays several changes of one transaction in document order", () => {
    const { ytext, view } = bound("abc\ndef\nghi");
    view.dispatch({
      changes: [
        { from: 1, to: 2, insert: "XY" },
        { from: 4, to: 8 },
        { from: 11, insert: "!\n?" },
      ],
    });
    expect(ytext.toString()).toBe(view.state.doc.toString());
    expect(ytext.toString()).toBe("aXYc\nghi!\n?");
  });

  it("brings a shared text that drifted back to the editor's text, with origin editor", () => {
    const { ytext, recorded, view } = bound("10\n20|");
    // A change made under the editor's name never reaches the editor.
    ytext.doc!.transact(() => ytext.insert(0, "stray "), "editor");
    recorded.length = 0;
    view.dispatch(view.state.replaceSelection("5"));
    expect(ytext.toString()).toBe("10\n205");
    expect(recorded.map((r) => r.origin)).toEqual(["editor", "editor"]);
  });

  it("brings back a drift of the same length at the next full comparison", () => {
    vi.useFakeTimers();
    try {
      const { ytext, recorded, view } = bound("10\n20|");
      ytext.doc!.transact(() => ytext.insert(0, "7"), "editor");
      ytext.doc!.transact(() => ytext.delete(ytext.length - 1, 1), "editor");
      view.dispatch(view.state.replaceSelection("5"));
      recorded.length = 0;
      vi.advanceTimersByTime(DRIFT_CHECK_MS);
      expect(ytext.toString()).toBe("10\n205");
      expect(recorded.map((r) => r.origin)).toEqual(["editor"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("stops when the editor is destroyed", () => {
    const { ytext, view } = bound("a");
    view.destroy();
    ytext.doc!.transact(() => ytext.insert(1, "b"), "disk");
    expect(view.state.doc.toString()).toBe("a");
  });
});

describe("shared text to editor", () => {
  it("shows an outside change, keeps the cursor on its character and keeps it out of undo", () => {
    const { ytext, view, changes } = bound("Rent: 500\nFood: 20|");
    view.dispatch(view.state.replaceSelection("0"), { userEvent: "input.type" });
    expect(showCursor(view)).toBe("Rent: 500\nFood: 200|");
    ytext.doc!.transact(() => ytext.insert(0, "# Budget\n"), "disk");
    expect(showCursor(view)).toBe("# Budget\nRent: 500\nFood: 200|");
    expect(changes.at(-1)).toBe("# Budget\nRent: 500\nFood: 200");
    undo(view);
    expect(view.state.doc.toString()).toBe("# Budget\nRent: 500\nFood: 20");
    expect(ytext.toString()).toBe("# Budget\nRent: 500\nFood: 20");
  });

  it("applies a remote deletion and insertion together", () => {
    const { ytext, view } = bound("one two three");
    ytext.doc!.transact(() => {
      ytext.delete(4, 4);
      ytext.insert(ytext.length, " four");
    }, "remote");
    expect(view.state.doc.toString()).toBe("one three four");
  });

  it("passes outside changes by the marker upkeep", () => {
    const { ytext, view } = bound("x");
    ytext.doc!.transact(() => ytext.insert(1, " <!--#3--> y"), "disk");
    expect(view.state.doc.toString()).toBe("x <!--#3--> y");
  });

  it("merges a concurrent peer's update", () => {
    const { doc, view } = bound("a\nb|");
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    peer.getText("md").insert(0, "z\n");
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)), "remote");
    expect(showCursor(view)).toBe("z\na\nb|");
  });
});

describe("sameText", () => {
  const shared = (...runs: string[]) => {
    const ytext = new Y.Doc().getText("md");
    for (const run of runs) ytext.insert(ytext.length, run);
    return ytext;
  };
  it.each([
    [["a\nbc\n", "d"], "a\nbc\nd", true],
    [["a\nbc\nd"], "a\nbx\nd", false],
    [["a\nb"], "a b\n", false],
    [["a\nb"], "a\nb\n", false],
    [["a\n", "\nb"], "a\n\nb", true],
    [[], "", true],
    [["\n"], "x", false],
  ])("%j against %j: %s", (runs, doc, same) => {
    expect(sameText(shared(...runs), Text.of(doc.split("\n")))).toBe(same);
  });
});

describe("deltaToChanges", () => {
  it.each([
    [[{ insert: "x" }], [{ from: 0, insert: "x" }]],
    [[{ retain: 2 }, { delete: 3 }], [{ from: 2, to: 5 }]],
    [
      [{ retain: 1 }, { delete: 2 }, { insert: "ab" }, { retain: 4 }, { insert: "c" }],
      [
        { from: 1, to: 3 },
        { from: 3, insert: "ab" },
        { from: 7, insert: "c" },
      ],
    ],
    [[{ insert: { embed: true } }, { retain: 1 }, { delete: 1 }], [{ from: 1, to: 2 }]],
  ])("%j", (delta, expected) => {
    expect(deltaToChanges(delta as never)).toEqual(expected);
  });
});

it("keeps a selection across an outside change before it", () => {
  const { ytext, view } = bound("hello world");
  view.dispatch({ selection: EditorSelection.range(6, 11) });
  ytext.doc!.transact(() => ytext.insert(0, ">> "), "disk");
  expect(showCursor(view)).toBe(">> hello [world]");
});
