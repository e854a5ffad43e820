import { describe, expect, it } from "vitest";
import { NameTakenError } from "./ids";
import { NOTE_MOVED_ON, isNoteMovedOn, noteFiles, type NoteFileMembers } from "./noteFiles";

class HostLike extends Error {
  constructor() {
    super(NOTE_MOVED_ON);
    this.name = "NoteChangedOnDiskError";
  }
}

function failingWrite(error: unknown, checked: boolean): NoteFileMembers {
  const fail = async () => {
    throw error;
  };
  const plain: NoteFileMembers = { readNote: async () => null, writeNote: fail };
  return checked
    ? { ...plain, readNoteVersion: async () => ({ text: null, version: null }), writeNoteChecked: fail }
    : plain;
}

describe("noteFiles", () => {
  it.each([
    { refusal: "the host's text", error: NOTE_MOVED_ON, version: "v1", movedOn: true },
    { refusal: "the host page's error", error: new HostLike(), version: "v1", movedOn: true },
    { refusal: "a clash after reading no note", error: new NameTakenError("note", "a"), version: null, movedOn: true },
    {
      refusal: "a clash after reading the note",
      error: new NameTakenError("note", "a"),
      version: "v1",
      movedOn: false,
    },
    {
      refusal: "the host's clash text after reading no note",
      error: 'note "a" already exists',
      version: null,
      movedOn: true,
    },
    { refusal: "disk full", error: new Error("No space left on device (os error 28)"), version: null, movedOn: false },
  ])("$refusal is a moved-on refusal: $movedOn", async ({ error, version, movedOn }) => {
    for (const checked of [false, true]) {
      const files = noteFiles(failingWrite(error, checked));
      expect(files.checked).toBe(checked);
      const outcome = await files.write("a", "text", version).then(
        () => null,
        (e: unknown) => e,
      );
      expect(isNoteMovedOn(outcome)).toBe(movedOn);
      if (!movedOn) expect(outcome).toBe(error);
    }
  });
});
