// The notes library of a plain web page: notes, groups, trash, attachments, sync files and store
// values as unprefixed items of the page's local storage. Storage failures (storage full) reach the
// caller as the page's own error; every member writes the new items before it removes old ones,
// so a failed write never loses a note.
import {
  NameTakenError,
  baseName,
  isSameOrInside,
  parentPath,
  pathPrefixes,
  rebasePath,
  sameNameRu,
  sortTrash,
  type GroupPath,
  type NoteId,
  type TrashEntry,
} from "../model/notes";
import { attachmentFileName, attachmentsFolder, numberedAttachmentName, viewableType } from "./attachmentFiles";
import { base64ToBytes, bytesToBase64 } from "./base64";
import type { NotesLibrary, ValueStore } from "./platformTypes";

const NOTE = "note:";
const NOTE_TIME = "note-time:";
const GROUP = "group:";
const TRASH = "trash:";
const FILE = "file:";
const SYNC = "sync:";
const STORE = "sync:store:";

export type WebNotes = NotesLibrary & ValueStore;

/** Two names of one parent that differ only in letter case name the same entry: no clash. */
function isSelfRename(from: string, to: string): boolean {
  return parentPath(from) === parentPath(to) && sameNameRu(baseName(from), baseName(to));
}

/** How the page hands a stored file to the browser: shown in a new tab, or saved under a name. */
export interface FileOpener {
  show(bytes: Uint8Array, type: string): void;
  download(bytes: Uint8Array, name: string): void;
}

const DATA_URL_BASE64 = /^data:[^,]*;base64,/;

export function createWebNotes(area: () => Storage, opener: FileOpener): WebNotes {
  const keys = (): string[] => {
    const storage = area();
    const all: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null) all.push(key);
    }
    return all;
  };
  const keysWith = (prefix: string) =>
    keys()
      .filter((key) => key.startsWith(prefix))
      .map((key) => key.slice(prefix.length));

  const put = (id: NoteId, text: string) => {
    area().setItem(NOTE + id, text);
    area().setItem(NOTE_TIME + id, String(Date.now()));
  };
  const drop = (id: NoteId) => {
    area().removeItem(NOTE + id);
    area().removeItem(NOTE_TIME + id);
  };
  const groups = (): GroupPath[] => {
    const found = new Set<GroupPath>();
    const add = (path: GroupPath | null) => {
      if (path !== null && path !== "") for (const prefix of pathPrefixes(path)) found.add(prefix);
    };
    keysWith(GROUP).forEach(add);
    keysWith(NOTE).forEach((id) => add(parentPath(id)));
    return [...found];
  };
  const trash = (id: NoteId) => {
    const text = area().getItem(NOTE + id);
    if (text !== null) {
      // Two trashings of one id within a millisecond must not share a key.
      let at = Date.now();
      while (area().getItem(`${TRASH}${id}:${at}`) !== null) at++;
      area().setItem(`${TRASH}${id}:${at}`, text);
    }
    drop(id);
  };

  return {
    async scan() {
      const notes = keysWith(NOTE).map((id) => {
        const modified = Number(area().getItem(NOTE_TIME + id));
        return { id, modified: Number.isFinite(modified) ? modified : 0 };
      });
      return { notes, groups: groups() };
    },

    async readNote(id) {
      return area().getItem(NOTE + id);
    },

    async writeNote(id, text) {
      put(id, text);
    },

    async renameNote(from, to) {
      const text = area().getItem(NOTE + from);
      if (text === null) throw new Error(`note "${baseName(from)}" not found`);
      if (!isSelfRename(from, to) && area().getItem(NOTE + to) !== null) {
        throw new NameTakenError("note", baseName(to));
      }
      put(to, text);
      if (to !== from) drop(from);
    },

    async trashNote(id) {
      trash(id);
    },

    async createGroup(path) {
      if (groups().includes(path)) throw new NameTakenError("group", baseName(path));
      area().setItem(GROUP + path, "");
    },

    async renameGroup(from, to) {
      if (!isSelfRename(from, to) && groups().includes(to)) {
        throw new NameTakenError("group", baseName(to));
      }
      const inside = (path: string) => isSameOrInside(path, from);
      for (const id of keysWith(NOTE).filter(inside)) {
        const moved = rebasePath(id, from, to);
        const text = area().getItem(NOTE + id) ?? "";
        const time = area().getItem(NOTE_TIME + id);
        area().setItem(NOTE + moved, text);
        if (time !== null) area().setItem(NOTE_TIME + moved, time);
        if (moved !== id) drop(id);
      }
      for (const path of keysWith(GROUP).filter(inside)) {
        const moved = rebasePath(path, from, to);
        area().setItem(GROUP + moved, "");
        if (moved !== path) area().removeItem(GROUP + path);
      }
      area().setItem(GROUP + to, "");
    },

    async trashGroup(path) {
      for (const id of keysWith(NOTE)) {
        if (id.startsWith(path + "/")) trash(id);
      }
      for (const group of keysWith(GROUP)) {
        if (isSameOrInside(group, path)) area().removeItem(GROUP + group);
      }
    },

    async storeGet(key) {
      return area().getItem(STORE + key);
    },

    async storeSet(key, value) {
      if (value === null) area().removeItem(STORE + key);
      else area().setItem(STORE + key, value);
    },

    async readSyncFile(name) {
      const text = area().getItem(SYNC + name);
      return text === null ? null : base64ToBytes(text);
    },

    async writeSyncFile(name, bytes) {
      area().setItem(SYNC + name, bytesToBase64(bytes));
    },

    async saveAttachment(name, bytes) {
      const fileName = attachmentFileName(name);
      let path = `${attachmentsFolder}/${fileName}`;
      for (let n = 2; area().getItem(FILE + path) !== null; n++) {
        path = `${attachmentsFolder}/${numberedAttachmentName(fileName, n)}`;
      }
      // The data URL of an untyped blob; setItem throws when the storage is full.
      area().setItem(FILE + path, "data:application/octet-stream;base64," + bytesToBase64(bytes));
      return path;
    },

    async attachmentUrl(path) {
      return area().getItem(FILE + path) ?? "";
    },

    async openAttachment(path) {
      const url = area().getItem(FILE + path);
      const head = url?.match(DATA_URL_BASE64);
      if (!url || !head) return;
      // The stored type is ignored: what the tab may show is decided by the name alone.
      const bytes = base64ToBytes(url.slice(head[0].length));
      const type = viewableType(path);
      if (type) opener.show(bytes, type);
      else opener.download(bytes, baseName(path));
    },

    async listTrash() {
      const entries = keysWith(TRASH).map((key): TrashEntry => {
        const colon = key.lastIndexOf(":");
        const deleted = colon < 0 ? NaN : Number(key.slice(colon + 1));
        return {
          key,
          name: baseName(colon < 0 ? key : key.slice(0, colon)),
          kind: "note",
          deleted: Number.isFinite(deleted) ? deleted : 0,
        };
      });
      return sortTrash(entries);
    },

    async restoreFromTrash(entry, name) {
      const text = area().getItem(TRASH + entry.key);
      if (text === null) return;
      if (area().getItem(NOTE + name) !== null) throw new NameTakenError("note", name);
      put(name, text);
      area().removeItem(TRASH + entry.key);
    },
  };
}
