import { describe, expect, it } from "vitest";
import {
  ChangedOnDiskError,
  NameTakenError,
  NoteError,
  isChangedOnDisk,
  isNameTaken,
  noteErrorFromHost,
} from "./errors";

describe("NameTakenError", () => {
  it("names the kind and the taken name", () => {
    const error = new NameTakenError("group", "Work");
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe("NameTakenError");
    expect([error.what, error.taken]).toEqual(["group", "Work"]);
    expect(error.message).toBe('group "Work" already exists');
  });
});

describe("noteErrorFromHost", () => {
  it.each([
    {
      wire: { code: "name_taken", message: 'note "Plan" already exists', kind: "note", name: "Plan" },
      made: new NameTakenError("note", "Plan"),
    },
    {
      wire: { code: "name_taken", message: 'group "Work" already exists', kind: "group", name: "Work" },
      made: new NameTakenError("group", "Work"),
    },
    { wire: { code: "changed_on_disk", message: "whatever the host says" }, made: new ChangedOnDiskError() },
    {
      wire: { code: "not_found", message: "No such file or directory (os error 2)" },
      made: new NoteError("not_found", "No such file or directory (os error 2)"),
    },
    {
      wire: { code: "permission_denied", message: "Permission denied (os error 13)" },
      made: new NoteError("permission_denied", "Permission denied (os error 13)"),
    },
  ])("$wire.code becomes its class", ({ wire, made }) => {
    const error = noteErrorFromHost(wire);
    expect(error).toEqual(made);
    expect(Object.getPrototypeOf(error)).toBe(Object.getPrototypeOf(made));
    expect((error as NoteError).code).toBe(wire.code);
  });

  it("leaves bare texts alone and never reads English", () => {
    for (const bare of ["note changed on disk since it was read", 'note "a" already exists', null, 42]) {
      const error = noteErrorFromHost(bare);
      expect(error).toBe(bare);
      expect(isChangedOnDisk(error) || isNameTaken(error)).toBe(false);
    }
  });
});
