// Reading and writing note files so that the last write does not silently win.
//
// The store merges what it read from disk with what was typed and writes the
// result back. Another program may change the file between that read and the
// write; a plain write would then throw its change away. A platform that can
// tell says so with two optional members: a read that also gives what the reader
// saw of the file (modification time and size), and a write that takes that and
// refuses when the file has moved on since. The store then reads and merges again.
import type { NoteId } from "./ids";

/** What a reader saw of a note file. */
export interface NoteSeen {
  /** Modification time, ms since 1970. */
  modified: number;
  /** Size in bytes. */
  size: number;
}

/** A note as read from disk: its text and what was seen of it; both null when missing. */
export interface NoteOnDisk {
  text: string | null;
  seen: NoteSeen | null;
}

/** Optional platform members for a write that refuses to replace a change it never saw. */
export interface CheckedNoteMembers {
  readNoteSeen(id: NoteId): Promise<NoteOnDisk>;
  /**
   * Writes the note unless its file moved on since `seen` was read (for `seen`
   * null: unless a file is there now); such a refusal rejects with a
   * `NoteMovedOnError` (or, from the host, its message as text).
   */
  writeNoteSeen(id: NoteId, text: string, seen: NoteSeen | null): Promise<void>;
}

export interface PlainNoteMembers {
  readNote(id: NoteId): Promise<string | null>;
  writeNote(id: NoteId, text: string): Promise<void>;
}

export type NoteFileMembers = PlainNoteMembers & Partial<CheckedNoteMembers>;

export const NOTE_MOVED_ON = "note changed on disk meanwhile";

/** A checked write refused: the note file changed after it was read. */
export class NoteMovedOnError extends Error {
  constructor() {
    super(NOTE_MOVED_ON);
    this.name = "NoteMovedOnError";
  }
}

/** True for a refused checked write, as an error object or as the host's failure text. */
export function isNoteMovedOn(error: unknown): boolean {
  if (error instanceof Error) return error.name === "NoteMovedOnError" || error.message === NOTE_MOVED_ON;
  return error === NOTE_MOVED_ON;
}

export interface NoteFiles {
  /** True when writes are checked against what was read. */
  readonly checked: boolean;
  /** Any failure other than a missing file rejects: an unreadable note is never taken for empty. */
  read(id: NoteId): Promise<NoteOnDisk>;
  write(id: NoteId, text: string, seen: NoteSeen | null): Promise<void>;
}

/** The note file access of a platform: checked when it offers both members, else plain. */
export function noteFiles(platform: NoteFileMembers): NoteFiles {
  const { readNoteSeen, writeNoteSeen } = platform;
  if (readNoteSeen && writeNoteSeen) {
    return {
      checked: true,
      read: (id) => readNoteSeen.call(platform, id),
      write: (id, text, seen) => writeNoteSeen.call(platform, id, text, seen),
    };
  }
  return {
    checked: false,
    read: async (id) => ({ text: await platform.readNote(id), seen: null }),
    write: (id, text) => platform.writeNote(id, text),
  };
}
