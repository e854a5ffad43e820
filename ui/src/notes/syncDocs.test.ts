import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { applyTextDiff, docState, noteDoc, noteDocText } from "../model/notes/docs";
import { SyncDocs, type SyncFiles } from "./syncDocs";

const statusNames = () => ({ active: "В работе", waiting: "Жду", done: "Готово" });

/** The hidden data folder in memory, with a log of the writes. */
function memoryFiles(initial: Record<string, string | Uint8Array> = {}) {
  const files = new Map<string, Uint8Array>();
  for (const [name, content] of Object.entries(initial)) {
    files.set(name, typeof content === "string" ? new TextEncoder().encode(content) : content);
  }
  const writes: string[] = [];
  const platform: SyncFiles = {
    readSyncFile: async (name) => files.get(name) ?? null,
    writeSyncFile: async (name, bytes) => {
      writes.push(name);
      files.set(name, bytes);
    },
  };
  const text = (name: string) => {
    const bytes = files.get(name);
    return bytes ? new TextDecoder().decode(bytes) : null;
  };
  return { files, writes, platform, text };
}

function counter() {
  let n = 0;
  return () => `id-${++n}`;
}

/** Lets the queued writes of the in-memory platform finish. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function started(files: SyncFiles) {
  const docs = new SyncDocs(files, counter(), statusNames);
  await docs.load();
  return docs;
}

afterEach(() => vi.restoreAllMocks());

describe("SyncDocs document ids", () => {
  it("keeps the ids of the notes across windows and restarts", async () => {
    const disk = memoryFiles();
    const first = await started(disk.platform);
    await first.reconcile([
      { path: "Plan", text: "a" },
      { path: "Work/Ideas", text: "b" },
    ]);
    await settle();
    expect(disk.text("ids.json")).toBe('{"v":1,"ids":{"Plan":"id-1","Work/Ideas":"id-2"}}');

    const second = new SyncDocs(disk.platform, () => "never", statusNames);
    await second.load();
    await second.reconcile([
      { path: "Plan", text: "a" },
      { path: "Work/Ideas", text: "b" },
    ]);
    expect([second.idOf("Plan"), second.idOf("Work/Ideas"), second.pathOf("id-2")]).toEqual([
      "id-1",
      "id-2",
      "Work/Ideas",
    ]);
  });

  it("gives a note renamed outside the app its old id, from the store's text or the stored document", async () => {
    const disk = memoryFiles();
    const docs = await started(disk.platform);
    await docs.reconcile([
      { path: "Plan", text: "x" },
      { path: "Old", text: "kept" },
    ]);
    const old = docs.idOf("Old");
    await docs.toWrite("Old", "kept", "kept");
    await docs.written("Old");
    await settle();

    const restarted = await started(disk.platform);
    await restarted.reconcile(
      [
        { path: "Plan", text: "x" },
        { path: "New", text: "kept" },
      ],
      () => undefined,
    );
    expect(restarted.idOf("New")).toBe(old);
    expect(restarted.idOf("Old")).toBeUndefined();

    await docs.reconcile(
      [
        { path: "Plan", text: "x" },
        { path: "Other", text: "changed" },
      ],
      (p) => (p === "Old" ? "kept" : undefined),
    );
    expect(docs.idOf("Other")).not.toBe(old);
  });

  it("follows renames and group moves, and forgets removed notes", async () => {
    const disk = memoryFiles();
    const docs = await started(disk.platform);
    await docs.reconcile([
      { path: "Work/A", text: "" },
      { path: "B", text: "" },
    ]);
    await docs.moved("B", "Work/B");
    await docs.groupMoved("Work", "Job");
    expect(docs.all()).toEqual({ "Job/A": "id-1", "Job/B": "id-2" });
    const doc = await docs.open("Job/A", "text");
    await docs.removed((path) => path === "Job/A");
    expect(docs.idOf("Job/A")).toBeUndefined();
    expect(docs.fromDisk("Job/A", "other")).toBe(false);
    expect(await docs.open("Job/A", "text")).not.toBe(doc);
    await settle();
    expect(disk.text("ids.json")).toBe('{"v":1,"ids":{"Job/B":"id-2","Job/A":"id-3"}}');
  });
});

describe("SyncDocs documents", () => {
  it("stores the document state when a write is confirmed, and reopens it with its history", async () => {
    const disk = memoryFiles();
    const docs = await started(disk.platform);
    await docs.open("Plan", "hello");
    docs.typed("Plan", "hello world");
    expect(await docs.toWrite("Plan", "hello world", "hello")).toBe("hello world");
    expect(disk.files.has("docs/id-1.yjs")).toBe(false);
    await docs.written("Plan");
    await settle();

    const stored = new Y.Doc();
    Y.applyUpdate(stored, disk.files.get("docs/id-1.yjs")!);
    expect(noteDocText(stored).toString()).toBe("hello world");

    const reopened = await started(disk.platform);
    const doc = await reopened.open("Plan", "hello world");
    let changes = 0;
    doc.on("afterTransaction", () => (changes += 1));
    expect(reopened.fromDisk("Plan", "hello world")).toBe(true);
    expect(noteDocText(doc).toString()).toBe("hello world");
    expect(changes).toBe(0);
  });

  it.each([
    ["nothing changed since", "hello world"],
    ["typed on", "hello world!"],
    ["deleted only", "hello"],
  ])("stores the document as it is when its write is confirmed: %s", async (_, later) => {
    const disk = memoryFiles();
    const docs = await started(disk.platform);
    const doc = await docs.open("Plan", "hello");
    docs.typed("Plan", "hello world");
    await docs.toWrite("Plan", "hello world", "hello");
    docs.typed("Plan", later);
    await docs.written("Plan");
    await settle();
    const stored = new Y.Doc();
    Y.applyUpdate(stored, disk.files.get("docs/id-1.yjs")!);
    expect(noteDocText(stored).toString()).toBe(later);
    expect(disk.files.get("docs/id-1.yjs")).toEqual(docState(doc));
  });

  it("releases a closed note's document with its state stored, and reopens it with its history", async () => {
    const disk = memoryFiles();
    const docs = await started(disk.platform);
    const first = await docs.open("Plan", "hello");
    docs.fromDisk("Plan", "hello from another program");
    const merged = docState(first);
    const reading = vi.spyOn(disk.platform, "readSyncFile");
    // Reopened at once: it waits for the state being stored instead of reading the old one.
    const released = docs.release("Plan");
    const again = await docs.open("Plan", "hello from another program");
    await released;
    expect(again).not.toBe(first);
    expect(reading).toHaveBeenCalledWith("docs/id-1.yjs");
    expect(noteDocText(again).toString()).toBe("hello from another program");
    // The same history: the merged change is not made a second time when the states meet.
    const other = new Y.Doc();
    Y.applyUpdate(other, merged);
    Y.applyUpdate(other, docState(again));
    expect(noteDocText(other).toString()).toBe("hello from another program");
  });

  it("keeps a document whose write is under way", async () => {
    const docs = await started(memoryFiles().platform);
    const doc = await docs.open("Plan", "a");
    docs.typed("Plan", "ab");
    await docs.toWrite("Plan", "ab", "a");
    await docs.release("Plan");
    expect(await docs.open("Plan", "ab")).toBe(doc);
  });

  it("merges a disk change with typed edits that are not saved yet", async () => {
    const docs = await started(memoryFiles().platform);
    const doc = await docs.open("Plan", "first\nsecond\n");
    docs.typed("Plan", "first typed\nsecond\n");
    const final = await docs.toWrite("Plan", "first typed\nsecond\n", "first\nsecond\nadded by another program\n");
    expect(final).toBe("first typed\nsecond\nadded by another program\n");
    expect(noteDocText(doc).toString()).toBe(final);
    await docs.written("Plan");
    // The written text is the new base: reading it back from disk changes nothing.
    docs.fromDisk("Plan", final);
    expect(noteDocText(doc).toString()).toBe(final);
  });

  it("opens a note that is not open yet when asked for the text to write", async () => {
    const docs = await started(memoryFiles().platform);
    expect(await docs.toWrite("New", "typed", null)).toBe("typed");
    expect(await docs.toWrite("Other", "line\nmore", "line")).toBe("line\nmore");
  });

  it("treats CR LF from disk as the same text", async () => {
    const docs = await started(memoryFiles().platform);
    const doc = await docs.open("Plan", "a\nb\n");
    let changes = 0;
    doc.on("afterTransaction", () => (changes += 1));
    docs.fromDisk("Plan", "a\r\nb\r\n");
    expect(changes).toBe(0);
  });

  it("opens a damaged document file as the disk text", async () => {
    const disk = memoryFiles({
      "ids.json": '{"v":1,"ids":{"Plan":"d1"}}',
      "docs/d1.yjs": new Uint8Array([9, 9, 250, 1]),
    });
    const docs = await started(disk.platform);
    expect(noteDocText(await docs.open("Plan", "still here")).toString()).toBe("still here");
  });

  it("gives overlapping opens of one note the same document", async () => {
    const docs = await started(memoryFiles().platform);
    const [a, b] = await Promise.all([docs.open("Plan", "x"), docs.open("Plan", "x")]);
    expect(a).toBe(b);
  });

  it("merges a state from another device and adopts another device's document", async () => {
    const disk = memoryFiles();
    const docs = await started(disk.platform);
    const local = await docs.open("Plan", "one\n");
    const otherDevice = noteDoc(docState(local), null);
    applyTextDiff(otherDevice, "one\ntwo\n", "editor");
    docs.typed("Plan", "zero\none\n");
    expect(await docs.remote("Plan", "one\n", docState(otherDevice))).toBe("zero\none\ntwo\n");
    await docs.written("Plan");

    const foreign = docState(noteDoc(null, "from the server"));
    expect(await docs.adopt("Plan", "server-id", foreign)).toBe("from the server");
    expect(docs.idOf("Plan")).toBe("server-id");
    expect(noteDocText(await docs.open("Plan", "from the server")).toString()).toBe("from the server");
    await settle();
    expect(disk.files.get("docs/server-id.yjs")).toEqual(foreign);
    expect(disk.files.has("docs/id-1.yjs")).toBe(true);
  });
});

describe("SyncDocs files", () => {
  it("logs a failed read and counts it as a missing file", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const docs = new SyncDocs(
      { readSyncFile: async () => Promise.reject(new Error("denied")), writeSyncFile: async () => {} },
      counter(),
      statusNames,
    );
    await docs.load();
    expect(docs.all()).toEqual({});
    expect(error).toHaveBeenCalledWith("note sync data:", expect.any(Error));
  });

  it("logs a failed write, goes on, and writes later files in call order", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const disk = memoryFiles();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let calls = 0;
    const platform: SyncFiles = {
      readSyncFile: disk.platform.readSyncFile,
      writeSyncFile: async (name, bytes) => {
        calls += 1;
        if (calls === 1) throw new Error("disk full");
        if (calls === 2) await held;
        return disk.platform.writeSyncFile(name, bytes);
      },
    };
    const docs = await started(platform);
    const failed = docs.setTagColor("a", "red");
    await expect(failed).resolves.toBeUndefined();
    void docs.setTagColor("a", "blue");
    void docs.setTagColor("a", "green");
    await settle();
    expect(disk.writes).toEqual([]);
    release();
    await settle();
    expect(disk.writes).toEqual(["meta.json", "meta.json"]);
    expect(JSON.parse(disk.text("meta.json")!).colors).toEqual({ a: "green" });
    expect(error).toHaveBeenCalledWith("note sync data:", expect.any(Error));
  });
});

describe("SyncDocs marks", () => {
  it("reads an older marks file with the status names and writes version 2 on the next change", async () => {
    const disk = memoryFiles({
      "ids.json": '{"v":1,"ids":{"Plan":"d1","Done":"d2","Free":"d3"}}',
      "meta.json": '{"v":1,"status":{"d1":"active","d2":"done","d9":"waiting"}}',
    });
    const docs = await started(disk.platform);
    expect(docs.marks()).toEqual({
      Plan: { tags: ["в работе"], archived: false },
      Done: { tags: ["готово"], archived: false },
    });
    expect(disk.writes).toEqual([]);
    await docs.setMark("Free", { tags: ["Home"], archived: true });
    expect(JSON.parse(disk.text("meta.json")!)).toEqual({
      v: 2,
      notes: {
        d1: { tags: ["в работе"], archived: false },
        d2: { tags: ["готово"], archived: false },
        d9: { tags: ["жду"], archived: false },
        d3: { tags: ["home"], archived: true },
      },
      colors: {},
    });
  });

  it("writes nothing for a mark or colour equal to the current one, nor for a note without id", async () => {
    const disk = memoryFiles({ "ids.json": '{"v":1,"ids":{"Plan":"d1"}}' });
    const docs = await started(disk.platform);
    await docs.setMark("Plan", { tags: ["Work"], archived: false });
    await docs.setTagColor("work", "gray");
    expect(disk.writes).toEqual(["meta.json", "meta.json"]);
    await docs.setMark("Plan", { tags: ["#work"], archived: false });
    await docs.setMarkOfId("d1", { tags: ["work"], archived: false });
    await docs.setTagColor("work", "gray");
    await docs.setTagColor("home", null);
    await docs.setMark("Unknown", { tags: ["x"], archived: false });
    expect(disk.writes).toEqual(["meta.json", "meta.json"]);
    expect(docs.markOfId("d1")).toEqual({ tags: ["work"], archived: false });
    expect(docs.tagColors()).toEqual({ work: "gray" });
    await docs.setMark("Plan", { tags: [], archived: false });
    expect(docs.marks()).toEqual({});
  });
});
