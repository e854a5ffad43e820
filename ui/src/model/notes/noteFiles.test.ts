import { describe, expect, it } from "vitest";
import { ChangedOnDiskError, NameTakenError, NoteError, isChangedOnDisk } from "./errors";
import { noteFiles, type NoteFileMembers } from "./noteFiles";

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
    { refusal: "a changed file", error: new ChangedOnDiskError(), version: "v1", movedOn: true },
    { refusal: "a clash after reading no note", error: new NameTakenError("note", "a"), version: null, movedOn: true },
    {
      refusal: "a clash after reading the note",
      error: new NameTakenError("note", "a"),
      version: "v1",
      movedOn: false,
    },
    {
      refusal: "an English text that merely reads like a change",
      error: "note changed on disk since it was read",
      version: "v1",
      movedOn: false,
    },
    {
      refusal: "disk full",
      error: new NoteError("no_space", "No space left on device (os error 28)"),
      version: null,
      movedOn: false,
    },
  ])("$refusal is a moved-on refusal: $movedOn", async ({ error, version, movedOn }) => {
    for (const checked of [false, true]) {
      const files = noteFiles(failingWrite(error, checked));
      expect(files.checked).toBe(checked);
      const outcome = await files.write("a", "text", version).then(
        () => null,
        (e: unknown) => e,
      );
      expect(isChangedOnDisk(outcome)).toBe(movedOn);
      if (!movedOn) expect(outcome).toBe(error);
    }
  });
});
