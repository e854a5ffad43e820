// An in-memory notes folder with the platform's file members, for the store's tests:
// note files with a modification stamp that every write moves on, groups, trash,
// sync files and the note-changed notice, plus hooks to fail or hold a call.
import {
  baseName,
  isSameOrInside,
  parentPath,
  pathPrefixes,
  rebasePath,
  sameNameRu,
  type GroupPath,
  type NoteId,
  type ScanResult,
} from "../model/notes/ids";
import { ChangedOnDiskError, NameTakenError, type NoteOnDisk } from "../model/notes";
import type { NotesPlatform } from "./store";
import type { TrashEntry } from "../model/notes/trash";

interface NoteFile {
  text: string;
  modified: number;
}

type Member = keyof NotesPlatform;

const encoder = new TextEncoder();

function versionOf(file: NoteFile): string {
  return `${file.modified}:${encoder.encode(file.text).length}`;
}

export class MemoryNotes implements NotesPlatform {
  readonly notes = new Map<NoteId, NoteFile>();
  readonly groups = new Set<GroupPath>();
  readonly trash = new Map<string, { name: string; text: string }>();
  readonly syncFiles = new Map<string, Uint8Array>();
  readonly calls: { member: Member; args: unknown[] }[] = [];
  /** A member listed here fails with the error the function gives (undefined: no failure). */
  readonly failures = new Map<Member, (...args: unknown[]) => unknown>();
  /** Called before a member acts; a test may return a promise to hold the call. */
  before: (member: Member, args: unknown[]) => void | Promise<void> = () => {};
  /** Called after a read took its text, before it answers: a read held here answers an old text. */
  afterRead: (member: Member, args: unknown[]) => void | Promise<void> = () => {};
  private clock = 0;
  private listeners = new Set<(id: NoteId) => void>();

  constructor(files: Record<NoteId, string> = {}, groups: GroupPath[] = []) {
    for (const [id, text] of Object.entries(files)) this.put(id, text);
    for (const g of groups) this.groups.add(g);
  }

  /** A write by another program: at once, no check. */
  put(id: NoteId, text: string): void {
    this.notes.set(id, { text, modified: ++this.clock });
  }

  text(id: NoteId): string | undefined {
    return this.notes.get(id)?.text;
  }

  count(member: Member): number {
    return this.calls.filter((c) => c.member === member).length;
  }

  noteChanged(id: NoteId): void {
    for (const l of [...this.listeners]) l(id);
  }

  private async enter(member: Member, args: unknown[]): Promise<void> {
    this.calls.push({ member, args });
    await this.before(member, args);
    const failure = this.failures.get(member)?.(...args);
    if (failure !== undefined) throw failure;
  }

  async scan(): Promise<ScanResult> {
    await this.enter("scan", []);
    return { notes: [...this.notes].map(([id, f]) => ({ id, modified: f.modified })), groups: this.groupList() };
  }

  groupList(): GroupPath[] {
    const groups = new Set<GroupPath>();
    const add = (path: string | null) => {
      if (path) for (const p of pathPrefixes(path)) groups.add(p);
    };
    this.groups.forEach(add);
    for (const id of this.notes.keys()) add(parentPath(id));
    return [...groups];
  }

  async readNote(id: NoteId): Promise<string | null> {
    await this.enter("readNote", [id]);
    const text = this.text(id) ?? null;
    await this.afterRead("readNote", [id]);
    return text;
  }

  async writeNote(id: NoteId, text: string): Promise<void> {
    await this.enter("writeNote", [id, text]);
    this.put(id, text);
  }

  async readNoteVersion(id: NoteId): Promise<NoteOnDisk> {
    await this.enter("readNoteVersion", [id]);
    const file = this.notes.get(id);
    const read = file ? { text: file.text, version: versionOf(file) } : { text: null, version: null };
    await this.afterRead("readNoteVersion", [id]);
    return read;
  }

  async writeNoteChecked(id: NoteId, text: string, version: string | null): Promise<void> {
    await this.enter("writeNoteChecked", [id, text, version]);
    const file = this.notes.get(id);
    if (version === null && file) throw new NameTakenError("note", baseName(id));
    if (version !== null && (!file || versionOf(file) !== version)) throw new ChangedOnDiskError();
    this.put(id, text);
  }

  async renameNote(from: NoteId, to: NoteId): Promise<void> {
    await this.enter("renameNote", [from, to]);
    const file = this.notes.get(from);
    if (!file) throw new Error(`note "${baseName(from)}" not found`);
    const self = parentPath(from) === parentPath(to) && sameNameRu(baseName(from), baseName(to));
    if (!self && this.notes.has(to)) throw new NameTakenError("note", baseName(to));
    this.notes.delete(from);
    this.notes.set(to, file);
  }

  async trashNote(id: NoteId): Promise<void> {
    await this.enter("trashNote", [id]);
    const file = this.notes.get(id);
    if (file) this.trash.set(`${id}:${++this.clock}`, { name: baseName(id), text: file.text });
    this.notes.delete(id);
  }

  async createGroup(path: GroupPath): Promise<void> {
    await this.enter("createGroup", [path]);
    if (this.groupList().includes(path)) throw new NameTakenError("group", baseName(path));
    this.groups.add(path);
  }

  async renameGroup(from: GroupPath, to: GroupPath): Promise<void> {
    await this.enter("renameGroup", [from, to]);
    for (const [id, file] of [...this.notes]) {
      if (!isSameOrInside(id, from)) continue;
      this.notes.delete(id);
      this.notes.set(rebasePath(id, from, to), file);
    }
    for (const g of [...this.groups]) {
      if (!isSameOrInside(g, from)) continue;
      this.groups.delete(g);
      this.groups.add(rebasePath(g, from, to));
    }
    this.groups.add(to);
  }

  async trashGroup(path: GroupPath): Promise<void> {
    await this.enter("trashGroup", [path]);
    for (const [id, file] of [...this.notes]) {
      if (!isSameOrInside(id, path)) continue;
      this.trash.set(`${id}:${++this.clock}`, { name: baseName(id), text: file.text });
      this.notes.delete(id);
    }
    for (const g of [...this.groups]) if (isSameOrInside(g, path)) this.groups.delete(g);
  }

  async listTrash(): Promise<TrashEntry[]> {
    await this.enter("listTrash", []);
    return [...this.trash].map(([key, e]) => ({ key, name: e.name, kind: "note", deleted: 0 }));
  }

  async restoreFromTrash(entry: TrashEntry, name: string): Promise<void> {
    await this.enter("restoreFromTrash", [entry, name]);
    const item = this.trash.get(entry.key);
    if (!item) throw new Error("not in the trash");
    if (this.notes.has(name)) throw new NameTakenError("note", name);
    this.put(name, item.text);
    this.trash.delete(entry.key);
  }

  async readSyncFile(name: string): Promise<Uint8Array | null> {
    await this.enter("readSyncFile", [name]);
    return this.syncFiles.get(name) ?? null;
  }

  async writeSyncFile(name: string, bytes: Uint8Array): Promise<void> {
    await this.enter("writeSyncFile", [name, bytes]);
    this.syncFiles.set(name, bytes);
  }

  onNoteChanged(callback: (id: NoteId) => void): () => void {
    this.listeners.add(callback);
    return () => this.listeners.delete(callback);
  }
}

/** The same folder without the checked read and write: every write simply replaces. */
export function plainMembers(notes: MemoryNotes): NotesPlatform {
  return new Proxy(notes, {
    get(target, key, receiver) {
      if (key === "readNoteVersion" || key === "writeNoteChecked") return undefined;
      const value = Reflect.get(target, key, receiver);
      return typeof value === "function" ? value.bind(target) : value;
    },
  });
}

/**
 * The same folder seen through plain members that check each write against what
 * the last read of the note saw, refusing with the same errors, as the desktop
 * host's page members do.
 */
export function hostLikeMembers(notes: MemoryNotes): NotesPlatform {
  const seen = new Map<NoteId, string | null>();
  return new Proxy(notes, {
    get(target, key, receiver) {
      if (key === "readNoteVersion" || key === "writeNoteChecked") return undefined;
      if (key === "readNote") {
        return async (id: NoteId) => {
          const read = await target.readNoteVersion(id);
          seen.set(id, read.version);
          return read.text;
        };
      }
      if (key === "writeNote") {
        return async (id: NoteId, text: string) => {
          await target.writeNoteChecked(id, text, seen.get(id) ?? null);
          seen.set(id, (await target.readNoteVersion(id)).version);
        };
      }
      const value = Reflect.get(target, key, receiver);
      return typeof value === "function" ? value.bind(target) : value;
    },
  });
}
