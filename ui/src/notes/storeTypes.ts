// The notes store's published state, its operations and what it is built from.
import type * as Y from "yjs";
import type { WorkspaceState } from "../model/settings/storedValues";
import type { Platform } from "../platform/platformTypes";
import type { NotesCloud } from "./cloudHost";
import type { GroupPath, NoteId, ScanResult } from "../model/notes/ids";
import type { NoteMark, TagColor } from "../model/notes/marks";
import type { NoteFileMembers } from "../model/notes/noteFiles";
import type { SyncDocs } from "./syncDocs";
import type { TrashEntry } from "../model/notes/trash";

/** The note shown in the editor. */
export interface OpenNote {
  id: NoteId;
  /** Its text when opened (equal to `ytext` then). */
  text: string;
  /** The shared text of its document; the editor binds to it. */
  ytext: Y.Text;
  /** Raised whenever the editor must start afresh with this record. */
  version: number;
  /** Line index to bring into view, or null. */
  line: number | null;
}

/** The published state; replaced as a whole on every change. */
export interface NotesStore {
  ready: boolean;
  order: NoteId[];
  openTabs: NoteId[];
  pinned: NoteId[];
  modifiedAt: ReadonlyMap<NoteId, number>;
  groups: GroupPath[];
  library: ReadonlyMap<NoteId, string>;
  note: OpenNote | null;
  marks: Readonly<Record<NoteId, NoteMark>>;
  tagColors: Readonly<Record<string, TagColor>>;
  error: string | null;
}

export interface CreateOptions {
  name?: string;
  text?: string;
}

export interface NotesActions {
  open(id: NoteId, line?: number): void;
  /**
   * The open note's latest text, or a function that reads it: a long note's text is
   * then joined only when a save or `latestText` needs it, not on every keystroke.
   */
  edit(text: string | (() => string)): void;
  flush(): Promise<void>;
  sync(): void;
  create(group: GroupPath | null, options?: CreateOptions): Promise<NoteId | null>;
  rename(id: NoteId, name: string): void;
  moveTo(id: NoteId, group: GroupPath | null): void;
  remove(id: NoteId): void;
  drop(dragged: string, target: string, after: boolean): void;
  reorderTabs(id: NoteId, target: NoteId, after: boolean): void;
  closeTab(id: NoteId): void;
  togglePin(id: NoteId): void;
  createGroup(name: string, parent: GroupPath | null): void;
  renameGroup(path: GroupPath, name: string): void;
  deleteGroup(path: GroupPath): void;
  restore(entry: TrashEntry): Promise<void>;
  listTrash(): Promise<TrashEntry[]>;
  appendLine(id: NoteId, line: string, heading?: string | null): Promise<void>;
  setTags(id: NoteId, tags: string[]): void;
  setArchived(id: NoteId, archived: boolean): void;
  setTagColor(tag: string, color: TagColor | null): void;
  latestText(id: NoteId): string;
  dismissError(): void;
  readonly cloud: NotesCloud;
}

/** The platform members the store uses. */
export type NotesPlatform = Pick<
  Platform,
  | "scan"
  | "renameNote"
  | "trashNote"
  | "createGroup"
  | "renameGroup"
  | "trashGroup"
  | "listTrash"
  | "restoreFromTrash"
  | "readSyncFile"
  | "writeSyncFile"
  | "onNoteChanged"
> &
  NoteFileMembers;

/** The window events the store follows while attached. */
export interface WindowEvents {
  window: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  document: Pick<EventTarget, "addEventListener" | "removeEventListener"> & { readonly visibilityState: string };
}

export interface WorkspaceStore {
  load(): WorkspaceState | null;
  save(state: WorkspaceState): void;
}

/** What listing a window's notes reads: the scan, every note's text, and the documents' own files. */
export interface LibraryFiles {
  scan: ScanResult;
  /** The scanned notes, with the Inbox made where it was missing. */
  notes: ScanResult["notes"][number][];
  /** Each note's text, by the index in `notes`; undefined where it could not be read. */
  read: (string | undefined)[];
  /** The first failure to read a note, or null. */
  unreadable: unknown;
}

/** A read of the library under way, with the documents it loads into. */
export interface LibraryRead {
  readonly docs: SyncDocs;
  readonly files: Promise<LibraryFiles>;
}

export interface NotesStoreOptions {
  platform: NotesPlatform;
  /** A read of the library already under way on the same platform (see `readLibrary`); its documents are the store's. */
  ahead?: LibraryRead;
  cloud?: NotesCloud;
  docs?: SyncDocs;
  workspace?: WorkspaceStore;
  now?: () => number;
}

export interface NotesStoreHandle extends NotesActions {
  getState(): NotesStore;
  subscribe(listener: () => void): () => void;
  /** Loads the library (once) and follows the window until the returned function is called. */
  attach(events?: WindowEvents | null): () => void;
  readonly docs: SyncDocs;
}
