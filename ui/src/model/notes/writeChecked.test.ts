import { describe, expect, it } from "vitest";
import { ChangedOnDiskError } from "./errors";
import { WRITE_TRIES, writeChecked, type NoteFiles, type NoteOnDisk } from "./noteFiles";

/** One note file whose text another program changes at each of the given writes (by round). */
function file(text: string | null, changedAt: readonly number[] = [], failWith?: Error) {
  let disk: NoteOnDisk = { text, version: text === null ? null : "v0" };
  let round = 0;
  const writes: string[] = [];
  const files: NoteFiles = {
    checked: true,
    read: async () => disk,
    write: async (_id, next, version) => {
      round += 1;
      if (failWith) throw failWith;
      if (changedAt.includes(round)) {
        disk = { text: `${disk.text ?? ""}+outside${round}`, version: `o${round}` };
      }
      if (version !== disk.version) throw new ChangedOnDiskError();
      writes.push(next);
      disk = { text: next, version: `w${round}` };
    },
  };
  return { files, writes, disk: () => disk };
}

describe("writeChecked", () => {
  it.each([
    ["writes at once when nobody else writes", [], WRITE_TRIES, "a!", 1],
    ["reads again and takes in a change made between read and write", [1], WRITE_TRIES, "a+outside1!", 1],
    [
      "keeps going while the other program keeps changing it",
      [1, 2, 3, 4],
      WRITE_TRIES,
      "a+outside1+outside2+outside3+outside4!",
      1,
    ],
  ])("%s", async (_name, changedAt, tries, text, writes) => {
    const f = file("a", changedAt);
    expect(await writeChecked(f.files, "N", (disk) => `${disk.text}!`, tries)).toBe(text);
    expect(f.writes).toHaveLength(writes);
    expect(f.disk().text).toBe(text);
  });

  it("gives up with the refusal after the last round, leaving the other program's text", async () => {
    const f = file("a", [1, 2, 3]);
    await expect(writeChecked(f.files, "N", (disk) => `${disk.text}!`, 3)).rejects.toBeInstanceOf(ChangedOnDiskError);
    expect(f.writes).toEqual([]);
    expect(f.disk().text).toBe("a+outside1+outside2+outside3");
  });

  it("writes nothing when the step gives null, and passes other failures on at once", async () => {
    const quiet = file("a");
    expect(await writeChecked(quiet.files, "N", () => null)).toBeNull();
    expect(quiet.writes).toEqual([]);
    const full = file("a", [], new Error("disk full"));
    let rounds = 0;
    await expect(
      writeChecked(full.files, "N", () => {
        rounds += 1;
        return "b";
      }),
    ).rejects.toThrow("disk full");
    expect(rounds).toBe(1);
  });
});
