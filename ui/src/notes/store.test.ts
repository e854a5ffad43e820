import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage, texts, uiLanguage } from "../model/settings/language";
import { applyTextDiff } from "../model/notes/docs";
import { INBOX_ID } from "../model/notes/ids";
import { MemoryNotes, hostLikeMembers, plainMembers } from "./memoryNotes.testing";
import { NoteError, noteErrorFromHost } from "../model/notes";
import {
  EDIT_DEBOUNCE_MS,
  NotSavedError,
  RETRY_FIRST_MS,
  RETRY_MAX_MS,
  WRITE_TRIES,
  createNotesStore,
  failureText,
  readLibrary,
} from "./store";
import { ID_MAP_FILE } from "./syncDocs";
import { openStore, type Harness } from "./storeHarness.testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const f = () => texts().failures;

/** Types into the shown note as a bound editor does: into the shared text, then `edit`. */
function type(h: Harness, change: (text: string) => string): void {
  const note = h.store.getState().note!;
  const next = change(note.ytext.toString());
  applyTextDiff(note.ytext.doc!, next, "editor");
  h.store.edit(next);
}

/** A promise the test resolves, to hold a platform call. */
function gate() {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

describe("load", () => {
  it("creates a missing Inbox empty and restores the saved workspace that still exists", async () => {
    const disk = new MemoryNotes({ a: "A", "G/b": "B" });
    const h = await openStore(disk, {
      saved: { order: ["G/b", "gone", "a"], open: ["a", "gone", "G/b"], active: "G/b", pinned: ["gone", "a"] },
    });
    const s = h.store.getState();
    expect(disk.text(INBOX_ID)).toBe("");
    expect(s.ready).toBe(true);
    expect(s.order).toEqual([INBOX_ID, "G/b", "a"]);
    expect(s.openTabs).toEqual([INBOX_ID, "a", "G/b"]);
    expect(s.pinned).toEqual(["a"]);
    expect(s.groups).toEqual(["G"]);
    expect(s.note?.id).toBe("G/b");
    expect(s.note?.ytext.toString()).toBe("B");
    expect(h.cloud.start).toHaveBeenCalledTimes(1);
    // Each note is read once (the shown one is not read again to be shown), and the Inbox just
    // made empty not at all.
    const reads = disk.calls.filter((c) => c.member.startsWith("readNote")).map((c) => c.args[0]);
    expect(reads.sort()).toEqual(["G/b", "a"].sort());
  });

  it("shows the notes without waiting for the file of document ids, and writes that file after", async () => {
    const disk = new MemoryNotes({ a: "A" });
    const held = gate();
    disk.before = (member, args) => (member === "writeSyncFile" && args[0] === ID_MAP_FILE ? held.promise : undefined);
    const h = await openStore(disk);
    expect(h.store.getState().ready).toBe(true);
    expect(h.store.getState().note?.id).toBe(INBOX_ID);
    expect(disk.syncFiles.has(ID_MAP_FILE)).toBe(false);
    held.open();
    await vi.waitFor(() => expect(disk.syncFiles.has(ID_MAP_FILE)).toBe(true));
    const ids = JSON.parse(new TextDecoder().decode(disk.syncFiles.get(ID_MAP_FILE))).ids;
    expect(Object.keys(ids).sort()).toEqual([INBOX_ID, "a"].sort());
  });

  it("takes a read of the library started before it instead of reading again, and a failed one as a failure to list", async () => {
    const disk = new MemoryNotes({ a: "A" });
    const h = await openStore(disk, { ahead: readLibrary(disk) });
    expect(disk.count("scan")).toBe(1);
    expect(h.store.getState().order).toEqual([INBOX_ID, "a"]);
    expect(h.store.getState().note?.ytext.toString()).toBe("");

    const failing = new MemoryNotes({ a: "A" });
    failing.failures.set("scan", () => new Error("no folder"));
    const store = createNotesStore({ platform: failing, ahead: readLibrary(failing) });
    const detach = store.attach(null);
    await vi.waitFor(() => expect(store.getState().error).toBe(`${f().openAll}: no folder`));
    expect(store.getState().ready).toBe(false);
    detach();
  });

  it("never takes an unreadable note for an empty one", async () => {
    const disk = new MemoryNotes({ [INBOX_ID]: "", bad: "precious" });
    disk.failures.set("readNoteVersion", (id) => (id === "bad" ? new Error("permission denied") : undefined));
    const h = await openStore(disk);
    expect(h.store.getState().error).toBe(`${f().openAll}: bad: permission denied`);
    expect(h.store.getState().order).toContain("bad");

    h.store.open("bad");
    await h.idle();
    expect(h.store.getState().error).toBe(`${f().open}: bad: permission denied`);
    expect(h.store.getState().note?.id).toBe(INBOX_ID);

    await h.store.appendLine("bad", "more");
    expect(disk.text("bad")).toBe("precious");
    expect(disk.count("writeNoteChecked")).toBe(0);
  });
});

describe("the save failure", () => {
  it("goes away when the next save of that note succeeds, and stays for another note's", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "", a: "" }));
    h.disk.failures.set("writeNoteChecked", () => new Error("disk full"));
    type(h, () => "one");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    expect(h.store.getState().error).toBe(`${f().save(texts().inbox)}: disk full`);

    h.disk.failures.clear();
    type(h, () => "one two");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    expect(h.disk.text(INBOX_ID)).toBe("one two");
    expect(h.store.getState().error).toBeNull();

    h.disk.failures.set("writeNoteChecked", (id) => (id === "a" ? new Error("disk full") : undefined));
    h.store.open("a");
    await h.idle();
    type(h, () => "a text");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    h.store.open(INBOX_ID);
    await h.idle();
    type(h, () => "one two three");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    expect(h.disk.text(INBOX_ID)).toBe("one two three");
    expect(h.store.getState().error).toBe(`${f().save("a")}: disk full`);
  });
});

describe("a save that fails", () => {
  const denied = () => new NoteError("permission_denied", "Operation not permitted (os error 1)");

  it("is tried again by itself, later each time, and saved without a keystroke once it can be", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "" }));
    h.disk.failures.set("writeNoteChecked", denied);
    type(h, () => "held text");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    expect(h.store.getState().error).toBe(`${f().save(texts().inbox)}: ${f().reasons.permissionDenied}`);
    const tries = () => h.disk.count("writeNoteChecked");
    expect(tries()).toBe(1);
    await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS);
    expect(tries()).toBe(2);
    await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS);
    expect(tries()).toBe(2);
    await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS);
    expect(tries()).toBe(3);
    // The waits stop growing at the most.
    await vi.advanceTimersByTimeAsync(10 * RETRY_MAX_MS);
    expect(tries()).toBeLessThanOrEqual(3 + 10 + 3);
    expect(tries()).toBeGreaterThanOrEqual(3 + 9);

    h.disk.failures.clear();
    await vi.advanceTimersByTimeAsync(RETRY_MAX_MS);
    expect(h.disk.text(INBOX_ID)).toBe("held text");
    expect(h.store.getState().error).toBeNull();
    const saved = tries();
    await vi.advanceTimersByTimeAsync(2 * RETRY_MAX_MS);
    expect(tries()).toBe(saved);
  });

  it("is tried again at once when the window refreshes (on focus), and a new failure waits short again", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "" }));
    h.disk.failures.set("writeNoteChecked", denied);
    type(h, () => "held");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS + RETRY_FIRST_MS * 3);
    h.disk.failures.clear();
    h.store.sync();
    await h.idle();
    expect(h.disk.text(INBOX_ID)).toBe("held");
    expect(h.store.getState().error).toBeNull();

    h.disk.failures.set("writeNoteChecked", denied);
    type(h, () => "held again");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    h.disk.failures.clear();
    await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS);
    expect(h.disk.text(INBOX_ID)).toBe("held again");
  });

  it("of a note deleted meanwhile is not tried again", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "", a: "" }));
    h.store.open("a");
    await h.idle();
    h.disk.failures.set("writeNoteChecked", denied);
    type(h, () => "gone");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    h.disk.failures.clear();
    h.store.remove("a");
    await h.idle();
    await vi.advanceTimersByTimeAsync(RETRY_MAX_MS);
    expect(h.disk.text("a")).toBeUndefined();
  });

  it("that would write another text than the editor shows is a failure, and nothing is written", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "mine" }));
    type(h, (t) => `${t} typed`);
    // A merge gone wrong somewhere below the store: it must not pass as a save.
    vi.spyOn(h.store.docs, "toWrite").mockResolvedValueOnce("mine");
    await h.store.flush();
    expect(h.disk.text(INBOX_ID)).toBe("mine");
    expect(h.store.getState().error).toBe(`${f().save(texts().inbox)}: ${f().reasons.notSaved}`);
    // The next try writes the editor's text.
    await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS);
    expect(h.disk.text(INBOX_ID)).toBe("mine typed");
    expect(h.store.getState().error).toBeNull();
  });
});

describe("failure texts", () => {
  // Every code the host answers a failed file operation with that has a text of its own.
  const cases: [string, () => string][] = [
    ["permission_denied", () => f().reasons.permissionDenied],
    ["read_only", () => f().reasons.readOnly],
    ["no_space", () => f().reasons.noSpace],
    ["not_found", () => f().reasons.notFound],
    ["name_too_long", () => f().reasons.nameTooLong],
    ["invalid_path", () => f().reasons.invalidPath],
    ["not_utf8", () => f().reasons.notUtf8],
    ["not_a_note", () => f().reasons.notANote],
    ["changed_on_disk", () => f().reasons.changedOnDisk],
  ];
  const before = uiLanguage();
  afterEach(() => setUiLanguage(before));

  it.each(["en", "ru"] as const)("name the reason in the interface language (%s), by the host's code", (language) => {
    setUiLanguage(language);
    const shown = new Set<string>();
    for (const [code, text] of cases) {
      const host = { code, message: "Some system text (os error 99)" };
      expect(failureText(noteErrorFromHost(host)), code).toBe(text());
      expect(failureText(host), code).toBe(text());
      shown.add(text());
    }
    expect(shown.size).toBe(cases.length);
    expect(failureText(new NotSavedError())).toBe(f().reasons.notSaved);
  });

  it("keep the system's text for a code they do not know, and a plain failure's own text", () => {
    setUiLanguage("ru");
    expect(failureText(noteErrorFromHost({ code: "io_error", message: "Input/output error (os error 5)" }))).toBe(
      "Input/output error (os error 5)",
    );
    expect(failureText({ code: "something_new", message: "what the host said" })).toBe("what the host said");
    expect(failureText("bare text")).toBe("bare text");
    expect(failureText(new Error("plain"))).toBe("plain");
  });

  it("differ between the two languages", () => {
    setUiLanguage("en");
    const english = cases.map(([, text]) => text());
    setUiLanguage("ru");
    const russian = cases.map(([, text]) => text());
    english.forEach((text, i) => expect(russian[i]).not.toBe(text));
  });
});

describe("an unreadable Inbox", () => {
  it("leaves the window with its other notes usable and the Inbox untouched", async () => {
    const disk = new MemoryNotes({ [INBOX_ID]: "\u{fffd}binary", a: "A" });
    const invalid = new Error("stream did not contain valid UTF-8");
    disk.failures.set("readNoteVersion", (id) => (id === INBOX_ID ? invalid : undefined));
    const h = await openStore(disk);
    const s = h.store.getState();
    expect(s.ready).toBe(true);
    expect(s.order).toEqual([INBOX_ID, "a"]);
    expect(s.error).toBe(`${f().openAll}: ${texts().inbox}: ${invalid.message}`);

    h.store.open("a");
    await h.idle();
    expect(h.store.getState().note?.id).toBe("a");
    type(h, (t) => t + " typed");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    expect(disk.text("a")).toBe("A typed");
    expect(disk.text(INBOX_ID)).toBe("\u{fffd}binary");
  });
});

describe("edit and save", () => {
  it("saves 400 ms after the last keystroke, once, with the last text", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "" }));
    type(h, () => "a");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS - 1);
    type(h, () => "ab");
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS - 1);
    expect(h.disk.count("writeNoteChecked")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.disk.text(INBOX_ID)).toBe("ab");
    expect(h.disk.count("writeNoteChecked")).toBe(1);
    expect(h.cloud.soon).toHaveBeenCalledTimes(1);
    expect(h.store.getState().library.get(INBOX_ID)).toBe("ab");
  });

  it("keeps typing made during a save for the next save", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "" }));
    const written = () => h.disk.calls.filter((c) => c.member === "writeNoteChecked").map((c) => c.args[1]);
    h.store.edit("first");
    const held = gate();
    h.disk.before = (member) => (member === "readNoteVersion" ? held.promise : undefined);
    const saving = h.store.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.store.latestText(INBOX_ID)).toBe("first");
    h.store.edit("first second");
    expect(h.store.latestText(INBOX_ID)).toBe("first second");
    held.open();
    h.disk.before = () => {};
    await saving;
    expect(written()).toEqual(["first"]);
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    expect(written()).toEqual(["first", "first second"]);
    expect(h.store.getState().note?.ytext.toString()).toBe("first second");
  });

  it("reads an editor's text only when it saves, once, and saves the latest one", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "" }));
    const read = vi.fn((text: string) => text);
    for (const text of ["a", "ab", "abc"]) h.store.edit(() => read(text));
    expect(read).not.toHaveBeenCalled();
    expect(h.store.latestText(INBOX_ID)).toBe("abc");
    await h.store.flush();
    expect(h.disk.text(INBOX_ID)).toBe("abc");
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("merges a change made on disk into a note with pending typing, keeping both", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "one\ntwo" }));
    type(h, (t) => "typed " + t);
    h.disk.put(INBOX_ID, "one\ntwo\nappended");
    await h.store.flush();
    expect(h.disk.text(INBOX_ID)).toBe("typed one\ntwo\nappended");
    expect(h.store.getState().note?.ytext.toString()).toBe("typed one\ntwo\nappended");
  });

  it("takes in a change that lands between its read and its write instead of replacing it", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "base" }));
    type(h, (t) => t + " typed");
    let raced = false;
    h.disk.before = (member) => {
      if (member === "writeNoteChecked" && !raced) {
        raced = true;
        h.disk.put(INBOX_ID, "outside\nbase");
      }
    };
    await h.store.flush();
    expect(h.disk.text(INBOX_ID)).toBe("outside\nbase typed");
    expect(h.disk.count("writeNoteChecked")).toBe(2);
    expect(h.store.getState().error).toBeNull();
  });

  it("gives up after a bounded number of tries without replacing the other program's text", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "base" }));
    type(h, (t) => t + " typed");
    let n = 0;
    h.disk.before = (member) => {
      if (member === "writeNoteChecked") h.disk.put(INBOX_ID, `outside ${++n}`);
    };
    await h.store.flush();
    expect(h.disk.count("writeNoteChecked")).toBe(WRITE_TRIES);
    expect(h.disk.text(INBOX_ID)).toBe(`outside ${WRITE_TRIES}`);
    expect(h.store.getState().error).toBe(`${f().save(texts().inbox)}: ${f().reasons.changedOnDisk}`);
  });

  it("reports a failed read and writes nothing", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "keep" }));
    type(h, () => "typed");
    h.disk.failures.set("readNoteVersion", () => new Error("disk gone"));
    await h.store.flush();
    expect(h.disk.text(INBOX_ID)).toBe("keep");
    expect(h.store.getState().error).toBe(`${f().save(texts().inbox)}: disk gone`);
  });

  it.each([
    { platform: "without checks", members: plainMembers, kept: false },
    { platform: "checking its plain writes as the host does", members: hostLikeMembers, kept: true },
  ])("on a platform $platform, a change landing before the write is kept: $kept", async ({ members, kept }) => {
    const disk = new MemoryNotes({ [INBOX_ID]: "x" });
    const h = await openStore(disk, { platform: members(disk) });
    type(h, (t) => t + "\ntyped");
    let raced = false;
    disk.before = (member) => {
      if ((member === "writeNote" || member === "writeNoteChecked") && !raced) {
        raced = true;
        disk.put(INBOX_ID, "outside\nx");
      }
    };
    await h.store.flush();
    expect(disk.text(INBOX_ID)).toBe(kept ? "outside\nx\ntyped" : "x\ntyped");
    expect(h.store.getState().error).toBeNull();
  });
});

describe("refresh", () => {
  it("merges another window's change into the open note and drops a second request while one is queued", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "a" }));
    const scans = h.disk.count("scan");
    h.disk.put(INBOX_ID, "a\nquick");
    h.disk.noteChanged(INBOX_ID);
    h.store.sync();
    await h.idle();
    expect(h.disk.count("scan")).toBe(scans + 1);
    expect(h.store.getState().note?.ytext.toString()).toBe("a\nquick");
    expect(h.store.getState().library.get(INBOX_ID)).toBe("a\nquick");
  });

  it("a save made while a refresh reads the note is not undone by the older text read", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "a" }));
    h.disk.put(INBOX_ID, "a\nout");
    const held = gate();
    h.disk.afterRead = () => held.promise;
    h.store.sync();
    await vi.advanceTimersByTimeAsync(0);
    h.disk.afterRead = () => {};
    type(h, (t) => "typed " + t);
    const saving = h.store.flush();
    await vi.advanceTimersByTimeAsync(0);
    held.open();
    await saving;
    await h.idle();
    await h.store.flush();
    expect(h.store.getState().note?.ytext.toString()).toBe("typed a\nout");
    expect(h.disk.text(INBOX_ID)).toBe("typed a\nout");
  });

  it.each([
    { pending: false, shown: INBOX_ID },
    { pending: true, shown: "gone" },
  ])("a shown note gone from disk: pending edit $pending → shows $shown", async ({ pending, shown }) => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "", gone: "g" }), {
      saved: { order: [], open: ["gone"], active: "gone", pinned: [] },
    });
    h.disk.notes.delete("gone");
    const held = gate();
    h.disk.before = (member) => (member === "scan" ? held.promise : undefined);
    h.store.sync();
    await vi.advanceTimersByTimeAsync(0);
    if (pending) type(h, (t) => t + "!");
    held.open();
    await h.idle();
    expect(h.store.getState().note?.id).toBe(shown);
    expect(h.store.getState().openTabs).toEqual([INBOX_ID]);
  });

  it("does not take a note deleted between the scan and the read for an empty one", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "", a: "kept" }), {
      saved: { order: [], open: ["a"], active: "a", pinned: [] },
    });
    h.disk.put("a", "kept\nchanged");
    h.disk.before = (member) => {
      if (member === "scan") h.disk.before = () => void h.disk.notes.delete("a");
    };
    h.store.sync();
    await h.idle();
    h.disk.before = () => {};
    expect(h.store.getState().note?.ytext.toString()).toBe("kept");
    expect(h.store.getState().library.get("a")).toBe("kept");
  });

  it("keeps the text of a note that fails to read and reads it again next time", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "inbox text" }));
    h.disk.put(INBOX_ID, "");
    h.disk.notes.get(INBOX_ID)!.text = "inbox text\nnew";
    h.disk.failures.set("readNoteVersion", () => new Error("busy"));
    h.store.sync();
    await h.idle();
    expect(h.store.getState().error).toBe(`${f().refresh}: ${texts().inbox}: busy`);
    expect(h.store.getState().note?.ytext.toString()).toBe("inbox text");
    h.disk.failures.clear();
    h.store.sync();
    await h.idle();
    expect(h.store.getState().note?.ytext.toString()).toBe("inbox text\nnew");
  });
});

describe("rename and move", () => {
  async function setup() {
    const disk = new MemoryNotes({ [INBOX_ID]: "", "A/x": "x text", "A/other": "", "B/z": "" });
    const h = await openStore(disk, { saved: { order: [], open: ["A/x", "B/z"], active: "A/x", pinned: ["A/x"] } });
    h.store.setTags("A/x", ["work"]);
    await h.idle();
    type(h, (t) => t + " typed");
    return h;
  }

  it.each([
    { what: "rename", act: (h: Harness) => h.store.rename("A/x", "y"), id: "A/y" },
    { what: "move", act: (h: Harness) => h.store.moveTo("A/x", "B"), id: "B/x" },
    { what: "group rename", act: (h: Harness) => h.store.renameGroup("A", "C"), id: "C/x" },
    { what: "drop on a group", act: (h: Harness) => h.store.drop("A/x", "group:B", false), id: "B/x" },
  ])("$what rebases tabs, pins, the pending edit and marks", async ({ act, id }) => {
    const h = await setup();
    const version = h.store.getState().note!.version;
    act(h);
    await h.idle();
    await h.store.flush();
    const s = h.store.getState();
    expect(s.error).toBeNull();
    expect(h.disk.text("A/x")).toBeUndefined();
    expect(h.disk.text(id)).toBe("x text typed");
    expect(s.openTabs).toEqual([INBOX_ID, id, "B/z"]);
    expect(s.pinned).toEqual([id]);
    expect(s.order).toContain(id);
    expect(s.order).not.toContain("A/x");
    expect(s.note).toMatchObject({ id, version });
    expect(s.marks[id]?.tags).toEqual(["work"]);
    expect(s.library.get(id)).toBe("x text typed");
  });

  it.each([
    { name: "  ", changes: false },
    { name: "x", changes: false },
    { name: "X", changes: true },
  ])("rename to '$name' changes the name: $changes", async ({ name, changes }) => {
    const h = await setup();
    h.store.rename("A/x", name);
    await h.idle();
    expect(h.store.getState().note?.id).toBe(changes ? "A/X" : "A/x");
    expect(h.store.getState().error).toBeNull();
  });

  it("refuses a name another note of the group has", async () => {
    const h = await setup();
    h.store.rename("A/x", "OTHER");
    await h.idle();
    expect(h.store.getState().error).toBe(`${f().rename}: ${f().noteTaken("OTHER")}`);
    expect(h.disk.text("A/x")).toBe("x text");
  });
});

describe("delete", () => {
  it.each([
    { tabs: ["a", "b", "c"], shown: "b", removed: "b", next: "c" },
    { tabs: ["a", "b", "c"], shown: "c", removed: "c", next: "b" },
    { tabs: ["a"], shown: "a", removed: "a", next: INBOX_ID },
    { tabs: ["a", "b"], shown: "a", removed: "b", next: "a" },
  ])("deleting $removed while $shown is shown shows $next", async ({ tabs, shown, removed, next }) => {
    const disk = new MemoryNotes({ [INBOX_ID]: "", a: "", b: "", c: "" });
    const h = await openStore(disk, { saved: { order: [], open: tabs, active: shown, pinned: [removed] } });
    h.store.remove(removed);
    await h.idle();
    const s = h.store.getState();
    expect(s.note?.id).toBe(next);
    expect(s.openTabs).not.toContain(removed);
    expect(s.order).not.toContain(removed);
    expect(s.pinned).toEqual([]);
    expect(disk.text(removed)).toBeUndefined();
    expect(disk.trash.size).toBe(1);
  });

  it("deleting a group that holds the shown note shows the Inbox", async () => {
    const disk = new MemoryNotes({ [INBOX_ID]: "", "G/a": "", "G/H/b": "", c: "" });
    const h = await openStore(disk, { saved: { order: [], open: ["G/H/b", "c"], active: "G/H/b", pinned: [] } });
    h.store.deleteGroup("G");
    await h.idle();
    const s = h.store.getState();
    expect(s.note?.id).toBe(INBOX_ID);
    expect(s.openTabs).toEqual([INBOX_ID, "c"]);
    expect(s.order).toEqual([INBOX_ID, "c"]);
    expect(s.groups).toEqual([]);
  });
});

describe("the Inbox", () => {
  it("made by another window between the scan and its making is read, not taken for empty", async () => {
    const disk = new MemoryNotes({ a: "A" });
    disk.before = (member) => {
      if (member === "writeNoteChecked" && disk.text(INBOX_ID) === undefined)
        disk.put(INBOX_ID, "from the other window");
    };
    const h = await openStore(disk);
    expect(h.store.getState().note?.ytext.toString()).toBe("from the other window");
    expect(disk.text(INBOX_ID)).toBe("from the other window");
  });

  it.each([
    ["rename", (h: Harness) => h.store.rename(INBOX_ID, "Other")],
    ["move", (h: Harness) => h.store.moveTo(INBOX_ID, "G")],
    ["drop", (h: Harness) => h.store.drop(INBOX_ID, "group:G", false)],
    ["archive", (h: Harness) => h.store.setArchived(INBOX_ID, true)],
    ["remove", (h: Harness) => h.store.remove(INBOX_ID)],
    ["close", (h: Harness) => h.store.closeTab(INBOX_ID)],
    ["cloud trash", (h: Harness) => void h.host.trash(INBOX_ID)],
  ])("%s leaves it in place", async (_name, act) => {
    const disk = new MemoryNotes({ [INBOX_ID]: "in", "G/a": "" });
    const h = await openStore(disk);
    act(h);
    await h.idle();
    const s = h.store.getState();
    expect(disk.text(INBOX_ID)).toBe("in");
    expect(s.order[0]).toBe(INBOX_ID);
    expect(s.openTabs[0]).toBe(INBOX_ID);
    expect(s.note?.id).toBe(INBOX_ID);
    expect(s.marks[INBOX_ID]).toBeUndefined();
    expect(s.error).toBeNull();
  });
});

describe("create and restore", () => {
  it.each([
    { platform: "checked", members: (disk: MemoryNotes) => disk },
    { platform: "plain", members: plainMembers },
  ])(
    "names a new note after the free form of the name, skipping a file made meanwhile ($platform)",
    async ({ members }) => {
      const disk = new MemoryNotes({ [INBOX_ID]: "", [`G/${texts().newNoteName}`]: "" });
      const h = await openStore(disk, { platform: members(disk) });
      disk.put(`G/${texts().newNoteName} 2`, "someone else's");
      const id = await h.store.create("G", { name: " :: " });
      expect(id).toBe(`G/${texts().newNoteName} 3`);
      expect(disk.text(`G/${texts().newNoteName} 2`)).toBe("someone else's");
      expect(h.store.getState().note?.id).toBe(id);
      expect(h.store.getState().openTabs).toContain(id);
    },
  );

  it("restores under a free name and refreshes, also after a failure", async () => {
    const disk = new MemoryNotes({ [INBOX_ID]: "", Plan: "now" });
    disk.trash.set("k1", { name: "Plan", text: "old plan" });
    const h = await openStore(disk);
    const [entry] = await h.store.listTrash();
    await h.store.restore(entry);
    await h.idle();
    expect(disk.text("Plan 2")).toBe("old plan");
    expect(h.store.getState().order).toContain("Plan 2");

    disk.failures.set("restoreFromTrash", () => new Error("no such entry"));
    disk.put("Outside", "made elsewhere");
    await h.store.restore(entry);
    await h.idle();
    expect(h.store.getState().error).toBe(`${f().restore}: no such entry`);
    expect(h.store.getState().order).toContain("Outside");
  });
});

describe("tabs, pins and marks", () => {
  it("archiving closes the note's tab; pins toggle; tag colours are kept", async () => {
    const disk = new MemoryNotes({ [INBOX_ID]: "", a: "", b: "" });
    const h = await openStore(disk, { saved: { order: [], open: ["a", "b"], active: "a", pinned: [] } });
    h.store.setArchived("a", true);
    h.store.setTagColor("work", "red");
    h.store.togglePin("b");
    await h.idle();
    let s = h.store.getState();
    expect(s.openTabs).toEqual([INBOX_ID, "b"]);
    expect(s.note?.id).toBe("b");
    expect(s.marks.a?.archived).toBe(true);
    expect(s.tagColors).toEqual({ work: "red" });
    expect(s.pinned).toEqual(["b"]);
    expect(h.workspace.saved).toEqual({ order: s.order, open: s.openTabs, active: "b", pinned: ["b"] });
    h.store.togglePin("b");
    h.store.reorderTabs(INBOX_ID, "b", true);
    s = h.store.getState();
    expect(s.pinned).toEqual([]);
    expect(s.openTabs).toEqual([INBOX_ID, "b"]);
  });
});

describe("closing tabs", () => {
  it("lets a closed note's document go and reopens it from its stored state with the typing kept", async () => {
    const disk = new MemoryNotes({ [INBOX_ID]: "", a: "one" });
    const h = await openStore(disk, { saved: { order: [], open: ["a"], active: "a", pinned: [] } });
    const first = h.store.getState().note!.ytext.doc!;
    type(h, (t) => `${t} two`);
    await vi.advanceTimersByTimeAsync(EDIT_DEBOUNCE_MS);
    h.store.closeTab("a");
    await h.idle();
    expect(h.store.getState().note?.id).toBe(INBOX_ID);
    const stateReads = () =>
      disk.calls.filter((c) => c.member === "readSyncFile" && /^docs\//.test(String(c.args[0]))).length;
    const before = stateReads();
    h.store.open("a");
    await h.idle();
    const reopened = h.store.getState().note!;
    expect(reopened.id).toBe("a");
    expect(reopened.ytext.doc).not.toBe(first);
    expect(stateReads()).toBe(before + 1);
    expect(reopened.ytext.toString()).toBe("one two");
    expect(disk.text("a")).toBe("one two");
  });
});

describe("appendLine", () => {
  it("appends under the heading and keeps typing made while the note was read", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "start" }));
    const held = gate();
    h.disk.before = (member) => (member === "readNoteVersion" ? held.promise : undefined);
    const appending = h.store.appendLine(INBOX_ID, "line", "Day");
    await vi.advanceTimersByTimeAsync(0);
    type(h, (t) => "typed " + t);
    held.open();
    h.disk.before = () => {};
    await appending;
    await h.store.flush();
    expect(h.disk.text(INBOX_ID)).toBe("typed start\n\n### Day\nline");
    expect(h.store.getState().note?.ytext.toString()).toBe("typed start\n\n### Day\nline");
  });
});

describe("window events", () => {
  function events(visibilityState = "visible") {
    return { window: new EventTarget(), document: Object.assign(new EventTarget(), { visibilityState }) };
  }

  it.each([
    { event: "focus", on: "window", visibility: "visible", refreshes: true, saves: false },
    { event: "visibilitychange", on: "document", visibility: "visible", refreshes: true, saves: false },
    { event: "visibilitychange", on: "document", visibility: "hidden", refreshes: false, saves: false },
    { event: "blur", on: "window", visibility: "visible", refreshes: false, saves: true },
    { event: "beforeunload", on: "window", visibility: "visible", refreshes: false, saves: true },
  ] as const)(
    "$event ($visibility): refresh $refreshes, save $saves",
    async ({ event, on, visibility, refreshes, saves }) => {
      const h = await openStore(new MemoryNotes({ [INBOX_ID]: "" }));
      const target = events(visibility);
      const detach = h.store.attach(target);
      type(h, () => "typed");
      const scans = h.disk.count("scan");
      target[on].dispatchEvent(new Event(event));
      await h.idle();
      await vi.advanceTimersByTimeAsync(0);
      expect(h.disk.count("scan") > scans).toBe(refreshes);
      expect(h.disk.text(INBOX_ID) === "typed").toBe(saves || refreshes);
      expect(h.cloud.sync).toHaveBeenCalledTimes(refreshes ? 1 : 0);
      detach();
      h.detach();
      expect(h.cloud.stop).toHaveBeenCalledTimes(1);
      target.window.dispatchEvent(new Event("focus"));
      await h.idle();
      expect(h.cloud.sync).toHaveBeenCalledTimes(refreshes ? 1 : 0);
    },
  );
});

describe("cloud host", () => {
  it("writes only a text it does not hold already, and moves notes into new groups", async () => {
    const h = await openStore(new MemoryNotes({ [INBOX_ID]: "same" }));
    const writes = h.disk.count("writeNote");
    await h.host.write(INBOX_ID, "same");
    expect(h.disk.count("writeNote")).toBe(writes);
    await h.host.create("n", "new");
    await h.host.move("n", "X/Y/n");
    expect(h.disk.text("X/Y/n")).toBe("new");
    expect(h.store.getState().groups).toEqual(["X", "X/Y"]);
    expect(h.host.texts().get("X/Y/n")).toBe("new");
  });
});
