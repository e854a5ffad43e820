// Reading and writing note files so that the last write does not silently win.
//
// The store merges what it read from disk with what was typed and writes the
// result back. Another program may change the file between that read and the
// write; a plain write would then throw its change away. A platform that can
// tell says so with two optional members: a read that also gives the version of
// the file it read, and a write that takes that version and refuses when the file
// has moved on since. A platform may also check its plain write against what its
// last read saw (the desktop host does); its refusal reads the same. Either way
// the store then reads and merges again.
import { ChangedOnDiskError, isChangedOnDisk, isNameTaken } from "./errors";
import type { NoteId } from "./ids";

/** A note as read from disk: its text and the version of the file read; both null when missing. */
export interface NoteOnDisk {
  text: string | null;
  version: string | null;
}

/** Optional platform members for a write that refuses to replace a change it never saw. */
export interface CheckedNoteMembers {
  readNoteVersion(id: NoteId): Promise<NoteOnDisk>;
  /**
   * Writes the note when its file is still at `version`, or, for `version` null,
   * when there is no such note yet. A note that moved on since rejects with a
   * `ChangedOnDiskError`; a note that appeared meanwhile rejects with a name clash.
   */
  writeNoteChecked(id: NoteId, text: string, version: string | null): Promise<void>;
}

export interface PlainNoteMembers {
  readNote(id: NoteId): Promise<string | null>;
  writeNote(id: NoteId, text: string): Promise<void>;
}

export type NoteFileMembers = PlainNoteMembers & Partial<CheckedNoteMembers>;

export interface NoteFiles {
  /** True when writes are checked against what was read. */
  readonly checked: boolean;
  /** Any failure other than a missing file rejects: an unreadable note is never taken for empty. */
  read(id: NoteId): Promise<NoteOnDisk>;
  /**
   * Writes the note; `version` is the one the read gave (null: no note was there).
   * Rejects with a `ChangedOnDiskError` when the file is no longer the one read, or appeared.
   */
  write(id: NoteId, text: string, version: string | null): Promise<void>;
}

/** The note file access of a platform: checked when it offers both members, else plain. */
export function noteFiles(platform: NoteFileMembers): NoteFiles {
  const { readNoteVersion, writeNoteChecked } = platform;
  if (readNoteVersion && writeNoteChecked) {
    return {
      checked: true,
      read: (id) => readNoteVersion.call(platform, id),
      write: (id, text, version) => refusedAsMovedOn(writeNoteChecked.call(platform, id, text, version), version),
    };
  }
  return {
    checked: false,
    read: async (id) => ({ text: await platform.readNote(id), version: null }),
    write: (id, text, version) => refusedAsMovedOn(platform.writeNote(id, text), version),
  };
}

// A note that was missing when read and is there at the write is a change made
// meanwhile like any other, not a clash of names. (A plain write refuses only as
// a checking platform does: a clash only when its read found no note.)
async function refusedAsMovedOn(write: Promise<void>, version: string | null): Promise<void> {
  try {
    await write;
  } catch (error) {
    if (version === null && isNameTaken(error)) throw new ChangedOnDiskError();
    throw error;
  }
}

/** How many rounds a checked write takes when another program keeps changing the note. */
export const WRITE_TRIES = 5;

/**
 * Reads the note, turns what was read into the text to write and writes it only if
 * the file is still the one read. When another program changed it in between, the
 * round starts over from a new read, so that program's change is taken in; after
 * `tries` rounds the refusal stands. `next` gives null to write nothing. Gives the
 * text written, or null.
 */
export async function writeChecked(
  files: NoteFiles,
  id: NoteId,
  next: (disk: NoteOnDisk) => string | null | Promise<string | null>,
  tries: number = WRITE_TRIES,
): Promise<string | null> {
  for (let round = 1; ; round++) {
    const disk = await files.read(id);
    const text = await next(disk);
    if (text === null) return null;
    try {
      await files.write(id, text, disk.version);
      return text;
    } catch (error) {
      if (!isChangedOnDisk(error) || round >= tries) throw error;
    }
  }
}
