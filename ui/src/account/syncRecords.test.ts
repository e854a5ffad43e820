import { describe, expect, it } from "vitest";
import { emptyMark, type NoteMark } from "../model/notes";
import {
  appendUnlessPresent,
  decideRemoteChange,
  noteFingerprint,
  readSyncRecord,
  syncRecord,
  type ReadRecord,
  type RemoteContext,
} from "./syncRecords";

const tagged = (tags: string[], archived = false): NoteMark => ({ tags, archived });

describe("noteFingerprint", () => {
  it.each([
    ["a", "abc", emptyMark, "5:tdceoc"],
    // Same input, so the same fingerprint, whatever the mark object.
    ["a", "abc", tagged([]), "5:tdceoc"],
  ])("%s / %s", (path, text, mark, want) => {
    expect(noteFingerprint(path, text, mark)).toBe(want);
  });

  it("tells path, text, tags and the archive apart", () => {
    const all = [
      noteFingerprint("a", "abc"),
      noteFingerprint("b", "abc"),
      noteFingerprint("a", "abd"),
      noteFingerprint("a", "abc", tagged(["x"])),
      noteFingerprint("a", "abc", tagged(["x"], true)),
      noteFingerprint("a", "abc", tagged([], true)),
      noteFingerprint("ab", "c"),
    ];
    expect(new Set(all).size).toBe(all.length);
  });

  it("counts UTF-16 code units", () => {
    expect(noteFingerprint("a", "😀").startsWith("4:")).toBe(true);
  });
});

describe("records", () => {
  const state = new Uint8Array([1, 2, 3, 250]);

  it.each([
    [emptyMark, { v: 1, path: "g/n", doc: "AQID+g==" }],
    [tagged(["work", "home"]), { v: 1, path: "g/n", doc: "AQID+g==", tags: ["work", "home"] }],
    [tagged([], true), { v: 1, path: "g/n", doc: "AQID+g==", archived: true }],
  ])("a record keeps its keys in order and leaves out an empty mark", (mark, want) => {
    const record = syncRecord("g/n", state, mark);
    expect(JSON.stringify(record)).toBe(JSON.stringify(want));
    const read = readSyncRecord(JSON.parse(JSON.stringify(record)));
    expect(read).toEqual({ path: "g/n", doc: state, mark: mark.tags.length || mark.archived ? mark : emptyMark });
  });

  it.each([
    ["null", null],
    ["an array", [1]],
    ["another version", { v: 2, path: "n", doc: "" }],
    ["an empty path", { v: 1, path: "", doc: "" }],
    ["a number for a path", { v: 1, path: 3, doc: "" }],
    ["no document", { v: 1, path: "n" }],
    ["a document that is not base64", { v: 1, path: "n", doc: "%%%" }],
    ["a path out of the notes folder", { v: 1, path: "../n", doc: "" }],
    ["a hidden path", { v: 1, path: ".quillet/ids", doc: "" }],
    ["an absolute path", { v: 1, path: "/etc/n", doc: "" }],
  ])("%s is not a record", (_name, data) => {
    expect(readSyncRecord(data)).toBeNull();
  });

  it("reads the mark loosely: archived only when exactly true, tags cleaned", () => {
    const read = readSyncRecord({ v: 1, path: "n", doc: "", tags: ["  a ", 3, "a"], archived: "yes" });
    expect(read?.mark).toEqual({ tags: ["a"], archived: false });
  });
});

describe("decideRemoteChange", () => {
  const record = (path: string): ReadRecord => ({ path, doc: new Uint8Array(), mark: emptyMark });
  const context = (ids: Record<string, string>, texts: Record<string, string>, known: string[]): RemoteContext => ({
    ids,
    text: (path) => texts[path],
    known: (id) => known.includes(id),
    shared: "Inbox",
  });
  const base = context(
    { a: "id-a", Inbox: "id-inbox", "g/b": "id-b", "g/B 2": "id-b2" },
    { a: "same", Inbox: "milk", "g/b": "local b", "g/B 2": "x" },
    ["id-a"],
  );

  it.each<[string, Parameters<typeof decideRemoteChange>, unknown]>([
    ["a deletion of a local note trashes it", ["id-a", true, null, null, base], { kind: "trash", path: "a" }],
    ["a deletion of an unknown note is skipped", ["id-x", true, null, null, base], { kind: "skip" }],
    ["an unreadable record is skipped", ["id-a", false, null, null, base], { kind: "skip" }],
    [
      "a known note merges in place",
      ["id-a", false, record("a"), "t", base],
      { kind: "merge", path: "a", moveTo: null },
    ],
    [
      "a rename to a free path moves",
      ["id-a", false, record("c"), "t", base],
      { kind: "merge", path: "a", moveTo: "c" },
    ],
    [
      "a rename to a taken path merges in place",
      ["id-a", false, record("g/b"), "t", base],
      { kind: "merge", path: "a", moveTo: null },
    ],
    ["a new note at a free path is created", ["id-x", false, record("n"), "t", base], { kind: "create", path: "n" }],
    [
      "an unsynced local note with the same text is adopted",
      ["id-x", false, record("g/b"), "local b", base],
      { kind: "adopt", path: "g/b", keep: false },
    ],
    [
      "the unsynced Inbox with other text is joined",
      ["id-x", false, record("Inbox"), "bread", base],
      { kind: "adopt", path: "Inbox", keep: true },
    ],
    [
      "an unsynced note with other text gives a free name",
      ["id-x", false, record("g/b"), "other", base],
      { kind: "create", path: "g/b 3" },
    ],
    [
      "a synced note at the path gives a free name",
      ["id-x", false, record("a"), "same", base],
      { kind: "create", path: "a 2" },
    ],
    [
      "without a remote text nothing is adopted",
      ["id-x", false, record("g/b"), null, base],
      { kind: "create", path: "g/b 3" },
    ],
  ])("%s", (_name, args, want) => {
    expect(decideRemoteChange(...args)).toEqual(want);
  });

  it("takes the first path of a document id", () => {
    const twice = context({ p: "id", q: "id" }, {}, []);
    expect(decideRemoteChange("id", true, null, null, twice)).toEqual({ kind: "trash", path: "p" });
  });
});

describe("appendUnlessPresent", () => {
  it.each([
    ["bread", "milk", "bread\n\nmilk\n"],
    ["bread\n\n\n", "  milk \n", "bread\n\nmilk\n"],
    ["bread\nmilk\n", "milk", "bread\nmilk\n"],
    ["bread", "   ", "bread"],
    ["", " milk ", " milk "],
    [" \n", "milk", "milk"],
  ])("%j + %j", (base, addition, want) => {
    expect(appendUnlessPresent(base, addition)).toBe(want);
  });
});
