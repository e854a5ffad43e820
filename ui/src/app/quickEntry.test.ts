import { describe, expect, it } from "vitest";
import type { CalcEnv } from "../calc";
import { INBOX_ID } from "../model/notes";
import { ChangedOnDiskError, type NoteFileMembers, type NoteOnDisk } from "../model/notes";
import { APPEND_TRIES, appendToNote, dayHeading, quickTargets, quickValue, saveFailure } from "./quickEntry";

const env: CalcEnv = { now: new Date(2025, 9, 6, 12), rates: null, decimals: null };

describe("quickTargets", () => {
  it("puts the Inbox first even before its file exists, the rest in Russian order, once each", () => {
    const scan = {
      notes: ["Яблоки", "Work/Plan", "ёлка", "Арбуз", INBOX_ID, "Арбуз"].map((id) => ({ id, modified: 1 })),
      groups: ["Work"],
    };
    // The Russian order puts Cyrillic before Latin and "ё" right after "е".
    expect(quickTargets(scan)).toEqual([INBOX_ID, "Арбуз", "ёлка", "Яблоки", "Work/Plan"]);
    expect(quickTargets({ notes: [], groups: [] })).toEqual([INBOX_ID]);
  });
});

describe("quickValue", () => {
  it.each([
    ["2*21", "42"],
    ["  2*21  ", "42"],
    ["2*21\nmilk", "42"],
    ["milk\n2*21", null],
    ["buy milk", null],
    ["", null],
    ["   ", null],
  ])("%j shows %j", (text, shown) => {
    expect(quickValue(text, env)).toBe(shown);
  });

  it("shows nothing for a line with a calculation error", () => {
    // An undefined function is an error result, never a value.
    expect(quickValue("SUM(", env)).toBeNull();
  });
});

describe("dayHeading", () => {
  it.each([
    ["en", "Mon, October 6"],
    ["ru", "пн, 6 октября"],
  ] as const)("in %s", (language, heading) => {
    expect(dayHeading(new Date(2025, 9, 6, 23, 59), language)).toBe(heading);
  });
});

/** Note files in memory; `changes` are writes by another program, made just after each read. */
function files(
  initial: Record<string, string>,
  options: { checked?: boolean; readFails?: string; writeFails?: string } = {},
) {
  const notes = new Map(Object.entries(initial));
  const versions = new Map<string, number>();
  const changes: string[] = [];
  const writes: string[] = [];
  const bump = (id: string) => versions.set(id, (versions.get(id) ?? 0) + 1);
  const readNote = async (id: string): Promise<string | null> => {
    if (options.readFails) throw new Error(options.readFails);
    return notes.get(id) ?? null;
  };
  const members: NoteFileMembers = {
    readNote,
    async writeNote(id, text) {
      if (options.writeFails) throw options.writeFails;
      writes.push(id);
      notes.set(id, text);
    },
  };
  if (options.checked) {
    members.readNoteVersion = async (id): Promise<NoteOnDisk> => {
      const text = await readNote(id);
      const read: NoteOnDisk = { text, version: text === null ? null : String(versions.get(id) ?? 0) };
      const change = changes.shift();
      if (change !== undefined) {
        notes.set(id, (notes.get(id) ?? "") + change);
        bump(id);
      }
      return read;
    };
    members.writeNoteChecked = async (id, text, version) => {
      const now = notes.has(id) ? String(versions.get(id) ?? 0) : null;
      if (now !== version) throw new ChangedOnDiskError();
      writes.push(id);
      notes.set(id, text);
      bump(id);
    };
  }
  return { members, notes, changes, writes };
}

describe("appendToNote", () => {
  it.each([
    ["a missing note", {}, null, "2*21"],
    ["after the note's text", { [INBOX_ID]: "milk\n" }, null, "milk\n2*21"],
    ["under a new day heading", { [INBOX_ID]: "milk" }, "Mon, October 6", "milk\n\n### Mon, October 6\n2*21"],
    [
      "under today's heading",
      { [INBOX_ID]: "### Mon, October 6\nmilk" },
      "Mon, October 6",
      "### Mon, October 6\nmilk\n2*21",
    ],
  ])("appends to %s", async (_what, initial, heading, expected) => {
    const f = files(initial);
    await appendToNote(f.members, INBOX_ID, "2*21", heading);
    expect(f.notes.get(INBOX_ID)).toBe(expected);
  });

  it("writes nothing when the note cannot be read", async () => {
    const f = files({ [INBOX_ID]: "keep me" }, { readFails: "Permission denied" });
    await expect(appendToNote(f.members, INBOX_ID, "x", null)).rejects.toThrow("Permission denied");
    expect(f.writes).toEqual([]);
    expect(f.notes.get(INBOX_ID)).toBe("keep me");
  });

  it("keeps a change made by another program between its read and its write", async () => {
    const f = files({ Plan: "a" }, { checked: true });
    f.changes.push("\nb", "\nc");
    await appendToNote(f.members, "Plan", "d", null);
    expect(f.notes.get("Plan")).toBe("a\nb\nc\nd");
    expect(f.writes).toEqual(["Plan"]);
  });

  it("gives up after a bounded number of changed reads", async () => {
    const f = files({ Plan: "a" }, { checked: true });
    f.changes.push(...Array.from({ length: APPEND_TRIES }, (_, i) => `\n${i}`));
    await expect(appendToNote(f.members, "Plan", "d", null)).rejects.toBeInstanceOf(ChangedOnDiskError);
    expect(f.writes).toEqual([]);
  });
});

describe("saveFailure", () => {
  it("takes an error's message or the failure itself as text", () => {
    expect(saveFailure("Could not save", new Error("disk full"))).toBe("Could not save: disk full");
    expect(saveFailure("Could not save", "Permission denied (os error 13)")).toBe(
      "Could not save: Permission denied (os error 13)",
    );
  });
});
