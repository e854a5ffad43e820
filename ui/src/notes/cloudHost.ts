// What the notes store gives the window's cloud controller, and what it asks of it.
import type { SerialRun } from "../kit/serialQueue";
import type { NoteId } from "../model/notes/ids";
import type { SyncDocs } from "./syncDocs";

/** The notes store's side of note sync: its documents, queue and file operations. */
export interface CloudHost {
  readonly docs: SyncDocs;
  readonly inbox: NoteId;
  /** Runs the task in the store's operation queue, after every operation queued before it. */
  run: SerialRun;
  /** Writes a pending edit of the open note first. */
  flush(): Promise<void>;
  /** Every note's text as the store holds it now. */
  texts(): ReadonlyMap<NoteId, string>;
  /** Writes a note's text (no file write when the store holds that text already), then confirms it to `docs`. */
  write(path: NoteId, text: string): Promise<void>;
  /** Writes a new note and adds it to the library. */
  create(path: NoteId, text: string): Promise<void>;
  /** Renames a note; the document-id map follows. */
  move(from: NoteId, to: NoteId): Promise<void>;
  /** Note marks changed. */
  markChanged(): void;
  /** Moves a note to the trash; nothing for the Inbox. */
  trash(path: NoteId): Promise<void>;
}

/** The part of the window's cloud controller that the notes store drives. */
export interface NotesCloud {
  start(host: CloudHost): void;
  stop(): void;
  /** A sync cycle a little after the last save. */
  soon(): void;
  /** A sync cycle now, or the running one. */
  sync(): void;
}

/** Stands in for the cloud controller while a window has none: does nothing. */
export const idleCloud: NotesCloud = Object.freeze({
  start: () => {},
  stop: () => {},
  soon: () => {},
  sync: () => {},
});
