// SyncDocs: one per window. Gives every note path a document id, keeps the shared
// documents of the notes this window opened, stores each document's state in
// "docs/<id>.yjs" of the hidden data folder, and keeps the marks file there.
import * as Y from "yjs";
import { texts } from "../model/settings/language";
import { createSerialQueue } from "../kit/serialQueue";
import {
  docIdMapText,
  docIdOf,
  emptyDocIdMap,
  moveDocId,
  moveGroupDocIds,
  readDocIdMap,
  reconcileIds,
  removeDocIds,
  type DocIdMap,
  type NoteText,
} from "../model/notes/docIds";
import {
  applyTextDiff,
  docFromState,
  docState,
  mergeDiskText,
  normalizeLineEnds,
  noteDoc,
  noteDocText,
  openNoteDoc,
} from "../model/notes/docs";
import type { NoteId } from "../model/notes/ids";
import {
  emptyMarksFile,
  markOf,
  normalizeTags,
  readMarksFile,
  sameMark,
  withNoteMark,
  withTagColor,
  type NoteMark,
  type NoteMarksFile,
  type StatusNames,
  type TagColor,
} from "../model/notes/marks";

/** The platform members that read and write files of the hidden data folder. */
export interface SyncFiles {
  readSyncFile(name: string): Promise<Uint8Array | null>;
  writeSyncFile(name: string, bytes: Uint8Array): Promise<void>;
}

export const ID_MAP_FILE = "ids.json";
export const MARKS_FILE = "meta.json";
export const docFile = (id: string) => `docs/${id}.yjs`;

const LOG_PREFIX = "note sync data:";

interface Snapshot {
  /** The document's state then; encoded on first use where the snapshot was taken on opening. */
  state: () => Uint8Array;
  text: string;
  /** The document's revision (see `revision`) the state was taken at, where known. */
  revision?: number;
}

const encoder = new TextEncoder();
const known = (state: Uint8Array) => () => state;
const decoder = new TextDecoder();

function defaultStatusNames(): StatusNames {
  return texts().noteStatus.names;
}

export class SyncDocs {
  private idMap: DocIdMap = emptyDocIdMap();
  private marksFile: NoteMarksFile = emptyMarksFile();
  /** Open documents, by document id. */
  private readonly docs = new Map<string, Y.Doc>();
  /** What the note file held when this window last read or wrote it, by document id. */
  private readonly bases = new Map<string, Snapshot>();
  /** A file write under way, between `toWrite` (or `remote`) and `written`. */
  private readonly writing = new Map<string, Snapshot>();
  private readonly writes = createSerialQueue();
  /** The stored state of a released document, being written, by document id. */
  private readonly releasing = new Map<string, Promise<void>>();
  private readonly revisions = new WeakMap<Y.Doc, number>();
  /** The id each document this window made or adopted was made under. */
  private readonly idsOfDocs = new WeakMap<Y.Doc, string>();
  /** Documents whose next write replaces the file whole, without merging it (see `hold`). */
  private readonly overwrite = new Set<string>();

  /**
   * Called at once, before `adopt` returns, when a document from another device takes a note's
   * place: an editor bound to the old one must move before anything more is typed there.
   */
  onReplaced: (path: NoteId, doc: Y.Doc) => void = () => {};

  constructor(
    private readonly files: SyncFiles,
    private readonly newId: () => string = () => crypto.randomUUID(),
    private readonly statusNames: () => StatusNames = defaultStatusNames,
  ) {}

  async load(): Promise<void> {
    const [ids, marks] = await Promise.all([this.readText(ID_MAP_FILE), this.readText(MARKS_FILE)]);
    this.idMap = readDocIdMap(ids);
    this.marksFile = readMarksFile(marks, this.statusNames());
  }

  // ---- files

  private async readFile(name: string): Promise<Uint8Array | null> {
    try {
      return await this.files.readSyncFile(name);
    } catch (error) {
      console.error(LOG_PREFIX, error);
      return null;
    }
  }

  private async readText(name: string): Promise<string | null> {
    const bytes = await this.readFile(name);
    return bytes === null ? null : decoder.decode(bytes);
  }

  /** Queues a write; the promise settles when it is done and never rejects. */
  private write(name: string, bytes: Uint8Array): Promise<void> {
    return this.writes(() => this.files.writeSyncFile(name, bytes)).catch((error: unknown) => {
      console.error(LOG_PREFIX, error);
    });
  }

  private setIds(next: DocIdMap): Promise<void> {
    if (next === this.idMap || docIdMapText(next) === docIdMapText(this.idMap)) return Promise.resolve();
    this.idMap = next;
    return this.write(ID_MAP_FILE, encoder.encode(docIdMapText(next)));
  }

  private setMarksFile(next: NoteMarksFile): Promise<void> {
    this.marksFile = next;
    return this.write(MARKS_FILE, encoder.encode(JSON.stringify(next)));
  }

  /**
   * Writes the ids and marks files again as this window holds them, though nothing changed: a
   * note written where its file had gone may mean the whole notes folder went, these files with
   * it, and the next start would give every note a new document.
   */
  storeAgain(): Promise<void> {
    return Promise.all([
      this.write(ID_MAP_FILE, encoder.encode(docIdMapText(this.idMap))),
      this.write(MARKS_FILE, encoder.encode(JSON.stringify(this.marksFile))),
    ]).then(() => undefined);
  }

  // ---- ids

  idOf(path: NoteId): string | undefined {
    return docIdOf(this.idMap, path);
  }

  all(): Readonly<Record<NoteId, string>> {
    return this.idMap.ids;
  }

  pathOf(id: string): NoteId | undefined {
    return Object.keys(this.idMap.ids).find((path) => this.idMap.ids[path] === id);
  }

  private ensureId(path: NoteId): string {
    const known = this.idOf(path);
    if (known !== undefined) return known;
    const id = this.newId();
    void this.setIds({ v: 1, ids: Object.assign(Object.create(null), this.idMap.ids, { [path]: id }) });
    return id;
  }

  async reconcile(notes: readonly NoteText[], lastText?: (path: NoteId) => string | undefined): Promise<void> {
    await this.setIds(await this.reconciledIds(notes, lastText));
  }

  /**
   * As `reconcile`, but done once the new ids are in use: the write of their file is left queued
   * (every later write of these files follows it), so a start need not wait for the disk.
   */
  async reconcileQueued(notes: readonly NoteText[]): Promise<void> {
    void this.setIds(await this.reconciledIds(notes));
  }

  private async reconciledIds(
    notes: readonly NoteText[],
    lastText?: (path: NoteId) => string | undefined,
  ): Promise<DocIdMap> {
    const present = new Set(notes.map((n) => n.path));
    const known = new Map<NoteId, string>();
    if (notes.some((n) => this.idOf(n.path) === undefined)) {
      for (const [path, id] of Object.entries(this.idMap.ids)) {
        if (present.has(path)) continue;
        const text = lastText?.(path) ?? (await this.storedText(id));
        if (text !== undefined) known.set(path, text);
      }
    }
    return reconcileIds(this.idMap, notes, this.newId, (path) => known.get(path));
  }

  private async storedText(id: string): Promise<string | undefined> {
    const bytes = await this.readFile(docFile(id));
    const doc = bytes && docFromState(bytes);
    if (!doc) return undefined;
    const text = noteDocText(doc).toString();
    doc.destroy();
    return text;
  }

  moved(from: NoteId, to: NoteId): Promise<void> {
    return this.setIds(moveDocId(this.idMap, from, to));
  }

  groupMoved(from: string, to: string): Promise<void> {
    return this.setIds(moveGroupDocIds(this.idMap, from, to));
  }

  // Forgotten documents are not destroyed: an editor may still be bound to one
  // until the store opens another note.
  removed(remove: (path: NoteId) => boolean): Promise<void> {
    const next = removeDocIds(this.idMap, (path) => remove(path));
    const stillMapped = new Set(Object.values(next.ids));
    for (const id of Object.values(this.idMap.ids)) {
      if (stillMapped.has(id)) continue;
      this.overwrite.delete(id);
      this.docs.delete(id);
      this.bases.delete(id);
      this.writing.delete(id);
    }
    return this.setIds(next);
  }

  // ---- documents

  /**
   * The note's document, opened from its stored state and the disk text if needed. `missing`: the
   * note has no file (`diskText` is only what to start a new document with); a document already
   * open is then left as it is, since merging an empty file into it would empty it.
   */
  async open(path: NoteId, diskText: string, missing = false): Promise<Y.Doc> {
    const id = this.ensureId(path);
    const open = this.docs.get(id);
    if (open) {
      if (!missing) this.fromDisk(path, diskText);
      return open;
    }
    await this.releasing.get(id);
    const stored = await this.readFile(docFile(id));
    // Another call may have opened the same note while the file was read.
    const raced = this.docs.get(id);
    if (raced) return raced;
    const { doc, state } = openNoteDoc(stored, diskText);
    this.docs.set(id, doc);
    this.idsOfDocs.set(doc, id);
    this.bases.set(id, { state, text: normalizeLineEnds(diskText) });
    return doc;
  }

  /**
   * Forgets the document of a note that no tab shows any more, after storing its state, so that
   * a long session keeps only the documents of its open notes; opening the note again reads the
   * state back with its history. Stored even when no write asked for it: another device may
   * already hold a change merged into it from disk, which a document made again from the older
   * state would make a second time. A document with a file write under way is kept. Not
   * destroyed: an editor may still be bound to it until the window shows the next note.
   */
  release(path: NoteId): Promise<void> {
    const id = this.idOf(path);
    const doc = id === undefined ? undefined : this.docs.get(id);
    if (id === undefined || !doc || this.writing.has(id)) return Promise.resolve();
    this.docs.delete(id);
    this.bases.delete(id);
    const stored = this.write(docFile(id), docState(doc)).finally(() => {
      if (this.releasing.get(id) === stored) this.releasing.delete(id);
    });
    this.releasing.set(id, stored);
    return stored;
  }

  /** The document open for the note, if any. */
  docOf(path: NoteId): Y.Doc | undefined {
    return this.openDoc(path)?.doc;
  }

  /**
   * Makes `doc`, a document of this window that an editor is bound to, the note's document again
   * after the note lost its id under it (the notes folder removed and made again lists the note as
   * new, and a fresh id with a fresh document would take the editor's typing nowhere): the note
   * takes back the id the document was made under. What the file held since cannot be merged
   * against a known base any more, so the next write puts the document's whole text there and
   * takes no disk change in before it. False when the document is not one of this window's, or
   * its id now belongs to another note.
   */
  hold(path: NoteId, doc: Y.Doc): boolean {
    const current = this.openDoc(path);
    if (current?.doc === doc) return true;
    const id = this.idsOfDocs.get(doc);
    if (id === undefined) return false;
    const owner = this.pathOf(id);
    if (owner !== undefined && owner !== path) return false;
    if (current) {
      this.docs.delete(current.id);
      this.bases.delete(current.id);
      this.writing.delete(current.id);
    }
    this.docs.set(id, doc);
    this.bases.set(id, { state: known(docState(doc)), text: noteDocText(doc).toString() });
    this.overwrite.add(id);
    void this.setIds({ v: 1, ids: Object.assign(Object.create(null), this.idMap.ids, { [path]: id }) });
    return true;
  }

  private openDoc(path: NoteId): { id: string; doc: Y.Doc } | null {
    const id = this.idOf(path);
    const doc = id === undefined ? undefined : this.docs.get(id);
    return id !== undefined && doc ? { id, doc } : null;
  }

  /** Takes the text the store holds for an open note into its document. */
  typed(path: NoteId, text: string): void {
    const open = this.openDoc(path);
    if (open) applyTextDiff(open.doc, text, "text");
  }

  /** Merges a disk change into an open document; false when the note is not open. */
  fromDisk(path: NoteId, diskText: string): boolean {
    const open = this.openDoc(path);
    const base = open && this.bases.get(open.id);
    if (!open || !base) return false;
    if (this.overwrite.has(open.id)) return true;
    const text = normalizeLineEnds(diskText);
    if (text !== base.text) {
      this.bases.set(open.id, { state: known(mergeDiskText(open.doc, base.state(), text)), text });
    }
    return true;
  }

  /** The text to write to the note file, after merging what changed on disk. */
  async toWrite(path: NoteId, text: string, diskText: string | null): Promise<string> {
    let open = this.openDoc(path);
    if (open) {
      if (diskText !== null) this.fromDisk(path, diskText);
    } else {
      const doc = await this.open(path, diskText ?? text);
      applyTextDiff(doc, text, "text");
      open = { id: this.ensureId(path), doc };
    }
    return this.recordWriting(open.id, open.doc);
  }

  /** How many updates the document has had since this was first asked of it. */
  private revision(doc: Y.Doc): number {
    let count = this.revisions.get(doc);
    if (count === undefined) {
      count = 0;
      this.revisions.set(doc, count);
      doc.on("update", () => this.revisions.set(doc, (this.revisions.get(doc) ?? 0) + 1));
    }
    return count;
  }

  private recordWriting(id: string, doc: Y.Doc): string {
    const text = noteDocText(doc).toString();
    this.writing.set(id, { state: known(docState(doc)), text, revision: this.revision(doc) });
    return text;
  }

  /** The note file was written: what was written becomes the base, the state is stored. */
  written(path: NoteId): Promise<void> {
    const id = this.idOf(path);
    const entry = id === undefined ? undefined : this.writing.get(id);
    if (id === undefined || !entry) return Promise.resolve();
    this.writing.delete(id);
    this.overwrite.delete(id);
    this.bases.set(id, entry);
    const doc = this.docs.get(id);
    // Encoding a long note's state takes seconds: the one taken for the write is used again
    // while the document has not changed since.
    const unchanged = !doc || (entry.revision !== undefined && entry.revision === this.revision(doc));
    return this.write(docFile(id), unchanged ? entry.state() : docState(doc));
  }

  async stateOf(path: NoteId, diskText: string): Promise<Uint8Array> {
    return docState(await this.open(path, diskText));
  }

  /** Applies a state from another device; the caller writes the text, then calls `written`. */
  async remote(path: NoteId, diskText: string, update: Uint8Array): Promise<string> {
    const doc = await this.open(path, diskText);
    Y.applyUpdate(doc, update, "remote");
    return this.recordWriting(this.ensureId(path), doc);
  }

  /** Makes a document from another device the note's document, under its id. */
  async adopt(path: NoteId, id: string, update: Uint8Array): Promise<string> {
    const old = this.idOf(path);
    if (old !== undefined) {
      // The replaced document is no longer the note's: an editor still bound to it cannot take
      // the note back (see `hold`).
      const replaced = this.docs.get(old);
      if (replaced) this.idsOfDocs.delete(replaced);
      this.overwrite.delete(old);
      this.docs.delete(old);
      this.bases.delete(old);
      this.writing.delete(old);
    }
    const doc = noteDoc(update, null);
    const text = noteDocText(doc).toString();
    this.docs.set(id, doc);
    this.idsOfDocs.set(doc, id);
    this.bases.set(id, { state: known(update), text });
    void this.write(docFile(id), update);
    void this.setIds({ v: 1, ids: Object.assign(Object.create(null), this.idMap.ids, { [path]: id }) });
    this.onReplaced(path, doc);
    return text;
  }

  // ---- marks

  marks(): Record<NoteId, NoteMark> {
    const out = Object.create(null) as Record<NoteId, NoteMark>;
    for (const [path, id] of Object.entries(this.idMap.ids)) {
      if (Object.hasOwn(this.marksFile.notes, id)) out[path] = this.marksFile.notes[id];
    }
    return out;
  }

  markOfId(id: string): NoteMark {
    return markOf(this.marksFile, id);
  }

  tagColors(): Readonly<Record<string, TagColor>> {
    return this.marksFile.colors;
  }

  setTagColor(tag: string, color: TagColor | null): Promise<void> {
    const current = Object.hasOwn(this.marksFile.colors, tag) ? this.marksFile.colors[tag] : null;
    if ((color ?? null) === current) return Promise.resolve();
    return this.setMarksFile(withTagColor(this.marksFile, tag, color));
  }

  setMark(path: NoteId, mark: NoteMark): Promise<void> {
    const id = this.idOf(path);
    return id === undefined ? Promise.resolve() : this.setMarkOfId(id, mark);
  }

  setMarkOfId(id: string, mark: NoteMark): Promise<void> {
    const next: NoteMark = { tags: normalizeTags(mark.tags), archived: mark.archived === true };
    if (sameMark(this.markOfId(id), next)) return Promise.resolve();
    return this.setMarksFile(withNoteMark(this.marksFile, id, next));
  }
}
