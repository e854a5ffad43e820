// What the notes store gives the window's cloud controller, and what it asks of it. The two
// sides live in different features, so the contract between them lives here.
import type * as Y from "yjs";
import type { NoteId } from "./ids";
import type { NoteMark } from "./marks";

/** The note documents as note sync uses them (the window's `SyncDocs`). */
export interface CloudDocs {
  all(): Readonly<Record<NoteId, string>>;
  idOf(path: NoteId): string | undefined;
  pathOf(id: string): NoteId | undefined;
  markOfId(id: string): NoteMark;
  setMarkOfId(id: string, mark: NoteMark): Promise<void>;
  open(path: NoteId, diskText: string): Promise<Y.Doc>;
  toWrite(path: NoteId, text: string, diskText: string | null): Promise<string>;
  stateOf(path: NoteId, diskText: string): Promise<Uint8Array>;
  remote(path: NoteId, diskText: string, update: Uint8Array): Promise<string>;
  adopt(path: NoteId, id: string, update: Uint8Array): Promise<string>;
}

/** The notes store's side of note sync: its documents, queue and file operations. */
export interface CloudHost {
  readonly docs: CloudDocs;
  readonly inbox: NoteId;
  /** Runs the task in the store's operation queue, after every operation queued before it. */
  run<T>(task: () => T | PromiseLike<T>): Promise<T>;
  /** Writes a pending edit of the open note first. */
  flush(): Promise<void>;
  /** Every note's text as the store holds it now. */
  texts(): ReadonlyMap<NoteId, string>;
  /** The note's text as the user sees it now: the editor's, with typing not yet saved, for the shown note. */
  latest(path: NoteId): string;
  /**
   * Writes a note's text, merged with a change another program made to the file since the store
   * read it (no file write when the file holds that text already), then confirms it to `docs`.
   * `fileBase`: what the file held when the store last read or wrote it, for a document whose own
   * base is another text (a document joined from another device's): a change of the file is then
   * taken against it.
   */
  write(path: NoteId, text: string, fileBase?: string): Promise<void>;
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
