import { afterEach, describe, expect, it, vi } from "vitest";
import { ChangedOnDiskError, NameTakenError, NoteError } from "../model/notes";
import { FakeShell, ROOT } from "./fakeShell.testing";
import { createHostNotes } from "./hostNotes";

function setup() {
  const shell = new FakeShell();
  const notes = createHostNotes((cmd, args) => shell.invoke(cmd, args));
  return { shell, notes };
}

const text = (shell: FakeShell, path: string) => {
  const entry = shell.files.get(path);
  return entry?.kind === "file" ? entry.data : undefined;
};
const names = (shell: FakeShell, folder: string) =>
  [...shell.files.keys()]
    .filter((p) => p.slice(0, p.lastIndexOf("/")) === folder)
    .map((p) => p.slice(folder.length + 1));

afterEach(() => vi.useRealTimers());

describe("writing and reading notes on the host", () => {
  it("writes through the host's note write, and reads the text back", async () => {
    const { shell, notes } = setup();
    await notes.writeNote("Work/2025/Plan", "one");
    await notes.writeNote("Work/2025/Plan", "two");
    expect(text(shell, `${ROOT}/Work/2025/Plan.md`)).toBe("two");
    expect(await notes.readNote("Work/2025/Plan")).toBe("two");
    expect(shell.commands().filter((c) => c.startsWith("fs|"))).toEqual([]);
  });

  it("leaves the note as it was and rejects with the host's text when the write fails", async () => {
    const { shell, notes } = setup();
    await notes.writeNote("Plan", "old");
    shell.answers.set("notes|write", () => {
      throw "No space left on device (os error 28)";
    });
    await expect(notes.writeNote("Plan", "new")).rejects.toBe("No space left on device (os error 28)");
    expect(text(shell, `${ROOT}/Plan.md`)).toBe("old");
  });

  it("reads a note's text, and null only when the note does not exist", async () => {
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Входящие.md`, "5 + 5");
    expect(await notes.readNote("Входящие")).toBe("5 + 5");
    expect(await notes.readNote("Missing")).toBeNull();
  });

  it("fails, never reads null or empty, when an existing note cannot be read", async () => {
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Plan.md`, "secret");
    shell.answers.set("notes|read", () => {
      throw "Permission denied (os error 13)";
    });
    await expect(notes.readNote("Plan")).rejects.toBe("Permission denied (os error 13)");
    shell.answers.set("notes|read", () => {
      throw { code: "permission_denied", message: "Permission denied (os error 13)" };
    });
    const refusal = await notes.readNote("Plan").catch((e: unknown) => e);
    expect(refusal).toBeInstanceOf(NoteError);
    expect(refusal).toMatchObject({ code: "permission_denied", message: "Permission denied (os error 13)" });
  });

  it("never replaces a change it has not seen: a write expects the version it read or wrote last", async () => {
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Plan.md`, "mine");
    await notes.readNote("Plan");
    shell.putFile(`${ROOT}/Plan.md`, "another program's");
    await expect(notes.writeNote("Plan", "stale merge")).rejects.toBeInstanceOf(ChangedOnDiskError);
    expect(text(shell, `${ROOT}/Plan.md`)).toBe("another program's");
    expect(await notes.readNote("Plan")).toBe("another program's");
    await notes.writeNote("Plan", "merged");
    await notes.writeNote("Plan", "merged again");
    expect(text(shell, `${ROOT}/Plan.md`)).toBe("merged again");
  });

  it("creates a note it found missing, or one the last scan did not list, without replacing a file made meanwhile", async () => {
    const { shell, notes } = setup();
    expect(await notes.readNote("Read")).toBeNull();
    shell.answers.set("scan_notes", () => ({ notes: [{ id: "Listed", modified: 1 }], groups: [] }));
    await notes.scan();
    shell.putFile(`${ROOT}/Read.md`, "made by another program");
    shell.putFile(`${ROOT}/Unlisted.md`, "made by another program");
    await expect(notes.writeNote("Read", "x")).rejects.toMatchObject({ what: "note", taken: "Read" });
    await expect(notes.writeNote("Unlisted", "x")).rejects.toBeInstanceOf(NameTakenError);
    expect(text(shell, `${ROOT}/Read.md`)).toBe("made by another program");
    expect(text(shell, `${ROOT}/Unlisted.md`)).toBe("made by another program");
    await notes.writeNote("Fresh", "new");
    expect(text(shell, `${ROOT}/Fresh.md`)).toBe("new");
    shell.putFile(`${ROOT}/Listed.md`, "listed");
    await notes.writeNote("Listed", "replaced: the page knows this note");
    expect(text(shell, `${ROOT}/Listed.md`)).toBe("replaced: the page knows this note");
  });

  it("reads a note's text from the host only when its file moved on since this page read or wrote it", async () => {
    const shell = new FakeShell();
    // What the host answered each read: the text, that the held version is still current, or no note.
    const answered: string[] = [];
    const notes = createHostNotes(async (cmd, args) => {
      const answer = await shell.invoke(cmd, args);
      if (cmd === "notes|read")
        answered.push(answer === null ? "missing" : "unchanged" in (answer as object) ? "held" : "text");
      return answer;
    });
    await notes.writeNote("Plan", "typed");
    expect(await notes.readNote("Plan")).toBe("typed");
    shell.putFile(`${ROOT}/Plan.md`, "another program's");
    expect(await notes.readNote("Plan")).toBe("another program's");
    expect(await notes.readNote("Plan")).toBe("another program's");
    await notes.renameNote("Plan", "Work/Plan");
    expect(await notes.readNote("Work/Plan")).toBe("another program's");
    shell.files.delete(`${ROOT}/Work/Plan.md`);
    expect(await notes.readNote("Work/Plan")).toBeNull();
    shell.putFile(`${ROOT}/Work/Plan.md`, "back");
    expect(await notes.readNote("Work/Plan")).toBe("back");
    expect(answered).toEqual(["held", "text", "held", "held", "missing", "text"]);
  });

  it("keeps what it saw of a note across renames of the note and of its group", async () => {
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Plan.md`, "a");
    await notes.readNote("Plan");
    await notes.renameNote("Plan", "Work/Plan");
    shell.putFile(`${ROOT}/Work/Plan.md`, "changed after the rename");
    await expect(notes.writeNote("Work/Plan", "b")).rejects.toBeInstanceOf(ChangedOnDiskError);
    await notes.renameGroup("Work", "Home");
    await expect(notes.writeNote("Home/Plan", "b")).rejects.toBeInstanceOf(ChangedOnDiskError);
  });

  it.each(["../outside", "Work/../../x", ".hidden", "Work/.git/config", "a//b", "/abs", ""])(
    "refuses the note id %j before touching any file",
    async (id) => {
      const { shell, notes } = setup();
      await expect(notes.writeNote(id, "x")).rejects.toThrow(/invalid note id/);
      await expect(notes.readNote(id)).rejects.toThrow(/invalid note id/);
      expect(shell.commands().filter((c) => c.startsWith("fs|"))).toEqual([]);
    },
  );

  it("lists the scan with NFC ids and group paths", async () => {
    const { shell, notes } = setup();
    shell.answers.set("scan_notes", () => ({ notes: [{ id: "Cafe\u0301", modified: 5 }], groups: ["Cafe\u0301s"] }));
    expect(await notes.scan()).toEqual({ notes: [{ id: "Café", modified: 5 }], groups: ["Cafés"] });
  });
});

describe("renames, groups and the trash on the host", () => {
  it("refuses to rename a note onto another one and allows a change of letter case", async () => {
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/plan.md`, "a");
    shell.putFile(`${ROOT}/Work/PLAN.md`, "b");
    const clash = notes.renameNote("plan", "Work/PLAN");
    await expect(clash).rejects.toBeInstanceOf(NameTakenError);
    await expect(clash).rejects.toMatchObject({ what: "note", taken: "PLAN" });
    await notes.renameNote("plan", "Plan");
    expect(text(shell, `${ROOT}/Plan.md`)).toBe("a");
  });

  it("creates a missing target group when a note moves into it", async () => {
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Plan.md`, "a");
    await notes.renameNote("Plan", "New/Deep/Plan");
    expect(text(shell, `${ROOT}/New/Deep/Plan.md`)).toBe("a");
  });

  it("creates a group once and refuses a second one at the same path", async () => {
    const { shell, notes } = setup();
    await notes.createGroup("Work/2025");
    expect(shell.files.get(`${ROOT}/Work/2025`)).toEqual({ kind: "dir" });
    await expect(notes.createGroup("Work/2025")).rejects.toMatchObject({ what: "group", taken: "2025" });
  });

  it("keeps two notes of one name trashed within one second as two entries, newest first", async () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 2, 7, 14, 5, 9, 300) });
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Plan.md`, "first");
    shell.putFile(`${ROOT}/Work/Plan.md`, "second");
    await notes.trashNote("Plan");
    await notes.trashNote("Work/Plan");
    expect(names(shell, `${ROOT}/.trash`).sort()).toEqual([
      "Plan 2025-03-07-14-05-09.md",
      "Plan 2025-03-07-14-05-10.md",
    ]);
    expect(text(shell, `${ROOT}/.trash/Plan 2025-03-07-14-05-09.md`)).toBe("first");
    expect((await notes.listTrash()).map((e) => e.key)).toEqual([
      "Plan 2025-03-07-14-05-10.md",
      "Plan 2025-03-07-14-05-09.md",
    ]);
  });

  it("trashes a group folder with its content and restores it under a given name", async () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 2, 7, 14, 5, 9) });
    const { shell, notes } = setup();
    shell.putFile(`${ROOT}/Work/Sub/Plan.md`, "a");
    await notes.trashGroup("Work");
    const [entry] = await notes.listTrash();
    expect(entry).toEqual({
      key: "Work 2025-03-07-14-05-09",
      name: "Work",
      kind: "group",
      deleted: Date.UTC(2025, 2, 7, 14, 5, 9),
    });
    shell.putFile(`${ROOT}/Work/other.md`, "b");
    await expect(notes.restoreFromTrash(entry, "Work")).rejects.toMatchObject({ what: "group", taken: "Work" });
    await notes.restoreFromTrash(entry, "Work 2");
    expect(text(shell, `${ROOT}/Work 2/Sub/Plan.md`)).toBe("a");
  });

  it("lists an empty trash when there is no trash folder, and skips entries that are not trashed names", async () => {
    const { shell, notes } = setup();
    expect(await notes.listTrash()).toEqual([]);
    shell.putFile(`${ROOT}/.trash/notes.txt`, "");
    shell.putFile(`${ROOT}/.trash/Plan 2025-03-07-14-05-09.md`, "");
    expect((await notes.listTrash()).map((e) => e.name)).toEqual(["Plan"]);
  });

  it.each([
    [{ key: "../Plan 2025-03-07-14-05-09.md", name: "Plan", kind: "note" as const, deleted: 0 }, "Plan"],
    [{ key: "Plan 2025-03-07-14-05-09.md", name: "Plan", kind: "note" as const, deleted: 0 }, "../Plan"],
  ])("refuses to restore %j as %j", async (entry, name) => {
    const { notes } = setup();
    await expect(notes.restoreFromTrash(entry, name)).rejects.toThrow(/invalid/);
  });
});

describe("attachments and sync files on the host", () => {
  it("stores two same-named files saved within one second under two names, kind kept", async () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 2, 7, 14, 5, 9) });
    const { shell, notes } = setup();
    const first = await notes.saveAttachment("image.png", new Uint8Array([1]));
    const second = await notes.saveAttachment("image.png", new Uint8Array([2]));
    expect([first, second]).toEqual([".files/2025-03-07-14-05-09-image.png", ".files/2025-03-07-14-05-09-image-2.png"]);
    expect(text(shell, `${ROOT}/${first}`)).toBe("\x01");
    expect(text(shell, `${ROOT}/${second}`)).toBe("\x02");
  });

  it("makes one object URL per path, and asks again after a failure", async () => {
    const { shell, notes } = setup();
    const made: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      made.push(blob as Blob);
      return `blob:${made.length}`;
    });
    await expect(notes.attachmentUrl(".files/a.m4a")).rejects.toBeTruthy();
    shell.putFile(`${ROOT}/.files/a.m4a`, "abc");
    expect(await notes.attachmentUrl(".files/a.m4a")).toBe("blob:1");
    expect(await notes.attachmentUrl(".files/a.m4a")).toBe("blob:1");
    expect(made.map((b) => [b.type, b.size])).toEqual([["audio/mp4", 3]]);
  });

  it.each(["../secret.txt", ".files/../x", ".files/", "notes/a.png", ".files/a/b.png"])(
    "refuses to open %j",
    async (path) => {
      const { shell, notes } = setup();
      await expect(notes.openAttachment(path)).rejects.toThrow(/invalid attachment path/);
      expect(shell.commands()).not.toContain("opener|open_path");
    },
  );

  it("opens an attachment by its path in the notes root, which the host checks again", async () => {
    const { shell, notes } = setup();
    await notes.openAttachment(".files/a.pdf");
    expect(shell.calls.at(-1)).toEqual({ cmd: "opener|open_path", args: { path: ".files/a.pdf" } });
  });

  it("takes the next numbered name when the host finds the name taken, and fails on anything else", async () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 2, 7, 14, 5, 9) });
    const { shell, notes } = setup();
    // Another program (or window) made the first two names meanwhile.
    shell.putFile(`${ROOT}/.files/2025-03-07-14-05-09-a.pdf`, "other");
    shell.putFile(`${ROOT}/.files/2025-03-07-14-05-09-a-2.pdf`, "other");
    expect(await notes.saveAttachment("a.pdf", new Uint8Array([7]))).toBe(".files/2025-03-07-14-05-09-a-3.pdf");
    expect(text(shell, `${ROOT}/.files/2025-03-07-14-05-09-a.pdf`)).toBe("other");
    shell.answers.set("attachments|create", () => {
      throw "No space left on device (os error 28)";
    });
    await expect(notes.saveAttachment("b.pdf", new Uint8Array([1]))).rejects.toBe(
      "No space left on device (os error 28)",
    );
    expect(shell.commands().filter((c) => c === "attachments|create")).toHaveLength(4);
  });

  it("writes sync files through the host's one whole-file write, creating their folder, and reads them back", async () => {
    const { shell, notes } = setup();
    expect(await notes.readSyncFile("docs/abc.yjs")).toBeNull();
    await notes.writeSyncFile("docs/abc.yjs", new Uint8Array([0, 200, 7]));
    expect(await notes.readSyncFile("docs/abc.yjs")).toEqual(new Uint8Array([0, 200, 7]));
    expect(names(shell, `${ROOT}/.quillet/docs`)).toEqual(["abc.yjs"]);
    await expect(notes.readSyncFile("../../.bashrc")).rejects.toThrow(/invalid sync file name/);

    // Where the folder is there, a write is one call, with no temporary file of the page's own.
    const before = shell.commands().length;
    await notes.writeSyncFile("docs/abc.yjs", new Uint8Array([1]));
    expect(shell.commands().slice(before)).toEqual(["fs|write_file"]);
    expect(names(shell, `${ROOT}/.quillet/docs`)).toEqual(["abc.yjs"]);
  });

  it("fails a sync file write that fails with its folder there, without making anything", async () => {
    const { shell, notes } = setup();
    await notes.writeSyncFile("ids.json", new Uint8Array([1]));
    shell.answers.set("fs|write_file", () => {
      throw "No space left on device (os error 28)";
    });
    const before = shell.commands().length;
    await expect(notes.writeSyncFile("ids.json", new Uint8Array([2]))).rejects.toBe(
      "No space left on device (os error 28)",
    );
    expect(shell.commands().slice(before)).toEqual(["fs|write_file", "fs|exists"]);
  });
});
