// Three writers on one note for a few thousand random steps: the store (typing in a
// bound editor), a quick entry appending from another window, and an outside program
// rewriting the file. Every platform call takes a random few milliseconds, so reads,
// merges and writes of the three interleave. Nothing any of them saved may get lost.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { appendLine } from "../model/notes/append";
import { applyTextDiff } from "../model/notes/docs";
import { INBOX_ID } from "../model/notes/ids";
import { MemoryNotes } from "./memoryNotes.testing";
import { openStore } from "./storeHarness.testing";
import { EDIT_DEBOUNCE_MS, RETRY_MAX_MS } from "./store";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const STEPS = 3000;
const QUICK_TRIES = 50;

function random(seed: number) {
  let a = seed;
  return (n: number) => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * n);
  };
}

function insertLine(text: string, line: string, at: number): string {
  const lines = text === "" ? [] : text.split("\n");
  lines.splice(Math.min(at, lines.length), 0, line);
  return lines.join("\n");
}

it.each([1, 2])(
  "keeps every saved line of three writers (seed %i)",
  async (seed) => {
    const rnd = random(seed);
    const disk = new MemoryNotes({ [INBOX_ID]: "start" });
    const h = await openStore(disk);
    const pause = () => new Promise<void>((resolve) => setTimeout(resolve, rnd(4)));
    disk.before = pause;
    disk.afterRead = pause;
    const saved: string[] = [];
    const typedAll: string[] = [];
    let typedSinceFlush: string[] = [];
    let n = 0;
    const quickEntries: Promise<void>[] = [];

    const quickEntry = async (line: string) => {
      for (let attempt = 0; attempt < QUICK_TRIES; attempt++) {
        const { text, version } = await disk.readNoteVersion(INBOX_ID);
        try {
          await disk.writeNoteChecked(INBOX_ID, appendLine(text ?? "", line), version);
        } catch {
          continue;
        }
        saved.push(line);
        disk.noteChanged(INBOX_ID);
        return;
      }
    };

    for (let step = 0; step < STEPS; step++) {
      const roll = rnd(100);
      if (roll < 55) {
        const ytext = h.store.getState().note!.ytext;
        const line = `S${++n}`;
        const text = insertLine(ytext.toString(), line, rnd(ytext.toString().split("\n").length + 1));
        applyTextDiff(ytext.doc!, text, "editor");
        h.store.edit(ytext.toString());
        typedSinceFlush.push(line);
        typedAll.push(line);
      } else if (roll < 70) {
        quickEntries.push(quickEntry(`Q${++n}`));
      } else if (roll < 85) {
        const text = disk.text(INBOX_ID) ?? "";
        const line = `O${++n}`;
        disk.put(INBOX_ID, insertLine(text, line, rnd(text.split("\n").length + 1)));
        saved.push(line);
        if (rnd(2) === 0) h.store.sync();
      } else if (roll < 90) {
        const typed = typedSinceFlush;
        typedSinceFlush = [];
        h.store.dismissError();
        void h.store.flush().then(() => {
          if (h.store.getState().error === null) saved.push(...typed);
        });
      }
      await vi.advanceTimersByTimeAsync(rnd(60));
    }

    // Every platform call waits on the fake clock, so it has to run while we wait.
    const settle = async (work: Promise<unknown>) => {
      let done = false;
      void work.finally(() => {
        done = true;
      });
      while (!done) await vi.advanceTimersByTimeAsync(5);
    };
    await settle(Promise.all(quickEntries));
    const ytext = h.store.getState().note!.ytext;
    for (let round = 0; round < 5 && ytext.toString() !== disk.text(INBOX_ID); round++) {
      h.store.edit(ytext.toString());
      await settle(h.store.flush());
      h.store.sync();
      await settle(h.idle());
    }

    const lines = new Set(disk.text(INBOX_ID)!.split("\n"));
    expect(saved.filter((line) => !lines.has(line))).toEqual([]);
    expect(saved.length).toBeGreaterThan(STEPS / 3);
    expect(ytext.toString()).toBe(disk.text(INBOX_ID));
    // Saved at the end, everything typed is there too.
    expect(typedAll.filter((line) => !lines.has(line))).toEqual([]);
  },
  120_000,
);

const FOLDER_STEPS = 400;

// One writer, the bound editor, while the notes folder is removed under it, files are attached
// (the window refreshing around the attachment's line), refreshes come and the folder turns
// unwritable and writable again. After every step has settled, the file holds exactly what the
// editor shows, or the error bar says it does not.
it.each([1, 2])(
  "never leaves the file behind the editor without saying so (seed %i)",
  async (seed) => {
    const rnd = random(seed);
    const disk = new MemoryNotes({ [INBOX_ID]: "start" });
    const h = await openStore(disk);
    let writable = true;
    disk.failures.set("writeNoteChecked", () => (writable ? undefined : new Error("Read-only file system")));
    const editor = () => h.store.getState().note!.ytext;
    const typeKey = (key: string) => {
      removed = false;
      const ytext = editor();
      applyTextDiff(ytext.doc!, ytext.toString() + key, "editor");
      h.store.edit(() => ytext.toString());
    };
    let n = 0;
    // A removed folder with nothing typed since has nothing of the editor's to hold yet.
    let removed = false;
    for (let step = 0; step < FOLDER_STEPS; step++) {
      const roll = rnd(100);
      if (roll < 50) {
        for (const key of `${rnd(2) ? "\n" : " "}k${++n}`) typeKey(key);
      } else if (roll < 60) {
        disk.notes.clear();
        disk.syncFiles.clear();
        removed = true;
      } else if (roll < 75) {
        // An attachment: its line arrives before, while or after the window refreshes.
        const line = `\n![](.files/${++n}.png)`;
        const when = rnd(3);
        if (when === 0) for (const key of line) typeKey(key);
        h.store.sync();
        if (when === 1) for (const key of line) typeKey(key);
        await vi.advanceTimersByTimeAsync(rnd(3));
        if (when === 2) for (const key of line) typeKey(key);
      } else if (roll < 85) {
        h.store.sync();
      } else if (roll < 92) {
        writable = !writable;
      } else {
        void h.store.flush();
      }
      await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
      await h.idle();
      const state = h.store.getState();
      if (state.error === null && !removed) expect(disk.text(INBOX_ID), `step ${step}`).toBe(editor().toString());
    }
    writable = true;
    for (const key of " end") typeKey(key);
    await vi.advanceTimersByTimeAsync(RETRY_MAX_MS);
    await h.idle();
    expect(h.store.getState().error).toBeNull();
    expect(disk.text(INBOX_ID)).toBe(editor().toString());
    for (let k = 1; k <= n; k++) {
      if (!editor().toString().includes(`k${k}`) && !editor().toString().includes(`/${k}.png`)) {
        throw new Error(`lost ${k}`);
      }
    }
  },
  60_000,
);
