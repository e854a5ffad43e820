// @vitest-environment jsdom
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { fromSharedText, yjsBinding } from "../editor/yjsBinding";
import { INBOX_ID } from "../model/notes/ids";
import { MemoryNotes } from "../notes/memoryNotes.testing";
import { openStore, type Harness } from "../notes/storeHarness.testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

/** An editor bound to the shown note's shared text that reports its changes to `edit`, as the window does. */
function bindEditor(h: Harness) {
  const note = h.store.getState().note!;
  const fromShared: string[] = [];
  const origins: unknown[] = [];
  note.ytext.doc!.on("afterTransaction", (tr) => origins.push(tr.origin));
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement("div")),
    doc: note.ytext.toString(),
    extensions: [
      yjsBinding(note.ytext),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        for (const tr of update.transactions) if (tr.annotation(fromSharedText)) fromShared.push(tr.newDoc.toString());
        h.store.edit(update.state.doc.toString());
      }),
    ],
  });
  const typeAt = (at: number, text: string) =>
    view.dispatch({ changes: { from: at, insert: text }, selection: EditorSelection.cursor(at + text.length) });
  return { view, fromShared, origins, typeAt };
}

it("saves what a bound editor typed without writing it into the document a second time", async () => {
  const h = await openStore(new MemoryNotes({ [INBOX_ID]: "total = 1" }));
  const ed = bindEditor(h);
  ed.typeAt(9, "0");
  ed.typeAt(0, "my ");
  await vi.advanceTimersByTimeAsync(400);
  expect(h.disk.text(INBOX_ID)).toBe("my total = 10");
  expect(ed.view.state.doc.toString()).toBe("my total = 10");
  expect(ed.fromShared).toEqual([]);
  expect(ed.origins.filter((o) => o !== "editor")).toEqual([]);
});

it("shows a change from disk in the bound editor, keeping the cursor, and saves both", async () => {
  const h = await openStore(new MemoryNotes({ [INBOX_ID]: "a\nb" }));
  const ed = bindEditor(h);
  ed.typeAt(1, "1");
  h.disk.put(INBOX_ID, "a\nb\nfrom quick entry");
  h.disk.noteChanged(INBOX_ID);
  await h.idle();
  await vi.advanceTimersByTimeAsync(400);
  expect(ed.view.state.doc.toString()).toBe("a1\nb\nfrom quick entry");
  expect(ed.view.state.selection.main.head).toBe(2);
  expect(h.disk.text(INBOX_ID)).toBe("a1\nb\nfrom quick entry");
  expect(h.store.getState().note?.ytext.toString()).toBe("a1\nb\nfrom quick entry");
});

it("lets the bound document win over an older text handed to edit", async () => {
  const h = await openStore(new MemoryNotes({ [INBOX_ID]: "x" }));
  const ed = bindEditor(h);
  ed.typeAt(1, "yz");
  h.store.edit("xy");
  await h.store.flush();
  expect(h.disk.text(INBOX_ID)).toBe("xyz");
  expect(ed.view.state.doc.toString()).toBe("xyz");
  expect(ed.fromShared).toEqual([]);
});

/** The notes folder removed by another program: every note file and the sync data are gone. */
function removeFolder(disk: MemoryNotes): void {
  disk.notes.clear();
  disk.syncFiles.clear();
  disk.groups.clear();
}

function typeKeys(view: EditorView, keys: string): void {
  for (const key of keys) {
    const at = view.state.doc.length;
    view.dispatch({
      changes: { from: at, insert: key },
      selection: EditorSelection.cursor(at + key.length),
      userEvent: "input.type",
    });
  }
}

// The attachment's line reaches the editor while the window refreshes on getting its focus back
// from the file chooser: before the refresh, during its scan, or after it.
it.each(["before", "during", "after"] as const)(
  "keeps saving what is typed after the notes folder was removed and a file attached %s the refresh",
  async (when) => {
    const disk = new MemoryNotes({ [INBOX_ID]: "first" });
    const h = await openStore(disk);
    const ed = bindEditor(h);
    const id = h.store.docs.idOf(INBOX_ID);
    removeFolder(disk);
    const attach = () => typeKeys(ed.view, "\n![](.files/a.png)");
    let releaseScan = () => {};
    if (when === "during") {
      disk.before = (member) => {
        if (member !== "scan") return;
        disk.before = () => {};
        attach();
        return new Promise<void>((resolve) => (releaseScan = resolve));
      };
    }
    if (when === "before") attach();
    h.store.sync();
    await vi.advanceTimersByTimeAsync(0);
    releaseScan();
    await h.idle();
    if (when === "after") attach();
    await vi.advanceTimersByTimeAsync(400);
    typeKeys(ed.view, "\nstep4");
    await vi.advanceTimersByTimeAsync(400);

    expect(ed.view.state.doc.toString()).toBe("first\n![](.files/a.png)\nstep4");
    expect(disk.text(INBOX_ID)).toBe("first\n![](.files/a.png)\nstep4");
    expect(h.store.getState().error).toBeNull();
    expect(h.store.docs.idOf(INBOX_ID)).toBe(id);
    // The ids file made again names the same document, so the note is the same one after a restart.
    const ids = JSON.parse(new TextDecoder().decode(disk.syncFiles.get("ids.json"))) as { ids: Record<string, string> };
    expect(ids.ids[INBOX_ID]).toBe(id);
    h.detach();

    const again = await openStore(disk);
    expect(again.store.getState().note?.ytext.toString()).toBe("first\n![](.files/a.png)\nstep4");
    again.detach();
  },
);
