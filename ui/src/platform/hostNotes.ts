// The notes library on the desktop host: the note files, groups, trash, attachments and sync files
// under the notes folder. Notes, groups and the trash go through the host's `notes|…` operations,
// which check ids, never replace by moving and write atomically; attachments and sync files
// through its file operations. Kept apart from the rest of the host platform so the folder
// operations can be tightened in one place.
import {
  isGroupPath,
  isNoteId,
  isSameOrInside,
  noteErrorFromHost,
  rebasePath,
  scanToNfc,
  type GroupPath,
  type NoteId,
  type ScanResult,
  type TrashEntry,
} from "../model/notes";
import { attachmentFileName, attachmentsFolder, audioMimeType, numberedAttachmentName } from "./attachmentFiles";
import { base64ToBytes, bytesToBase64 } from "./base64";
import type { NotesLibrary } from "./platformTypes";

export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export type HostNotes = NotesLibrary;

/** The notes root, inside the user's Documents folder. */
export const NOTES_FOLDER = "Quillet";
const SYNC_FOLDER = ".quillet";

function check(ok: boolean, what: string, value: string): void {
  if (!ok) throw new Error(`invalid ${what}: ${JSON.stringify(value)}`);
}

/** One path component that stays where it is put: not empty, not "." or "..", no "/". */
function isPlainName(name: string): boolean {
  return name !== "" && name !== "." && name !== ".." && !name.includes("/") && !name.includes("\0");
}

/** Relative, "/"-joined, every component plain: it cannot leave the folder it is joined to. */
function isInsidePath(path: string): boolean {
  return path.split("/").every(isPlainName);
}

/**
 * Reads a file's bytes: an absolute path, or an attachment's path relative to the notes root
 * (".files/" and its name), which the host holds to that folder. By default through
 * "fs|read_file" or "attachments|read", whose answers are Base64 text.
 */
export type ReadFile = (path: string) => Promise<Uint8Array>;

/**
 * Writes a file's bytes to an absolute path. By default through "fs|write_file", whose data is
 * Base64 text; the host takes them as a request's body instead, which a large note's stored
 * document needs (its Base64 text held the window for seconds).
 */
export type WriteFile = (path: string, bytes: Uint8Array) => Promise<void>;

// Numbered names tried after the first one before a save gives up.
const MAX_NAME_TRIES = 1000;

const isExists = (error: unknown) =>
  typeof error === "object" && error !== null && (error as { code?: unknown }).code === "exists";

export function createHostNotes(
  invoke: Invoke,
  readFile: ReadFile = async (path) =>
    base64ToBytes((await invoke(path.startsWith("/") ? "fs|read_file" : "attachments|read", { path })) as string),
  writeFile: WriteFile = async (path, bytes) => {
    await invoke("fs|write_file", { path, data: bytesToBase64(bytes) });
  },
): HostNotes {
  let rootPromise: Promise<string> | null = null;
  const root = (): Promise<string> => {
    if (!rootPromise) {
      const lookup = (invoke("path|resolve_directory", { directory: "document" }) as Promise<string>).then(
        (documents) => `${documents.replace(/\/+$/, "")}/${NOTES_FOLDER}`,
      );
      rootPromise = lookup;
      // A failed lookup is asked again next time instead of failing for the page's life.
      lookup.catch(() => {
        if (rootPromise === lookup) rootPromise = null;
      });
    }
    return rootPromise;
  };
  const under = async (relative: string) => `${await root()}/${relative}`;

  const exists = async (path: string) => (await invoke("fs|exists", { path })) === true;
  const ensureFolder = async (path: string) => {
    if (!(await exists(path))) await invoke("fs|mkdir", { path, recursive: true });
  };

  /** The content, or null when the file does not exist; any other failure rejects. */
  const readIfThere = async <T>(path: string, read: () => Promise<T>): Promise<T | null> => {
    if (!(await exists(path))) return null;
    try {
      return await read();
    } catch (error) {
      // Gone between the two calls: the same as not there. Anything else is a real failure.
      if (!(await exists(path).catch(() => true))) return null;
      throw error;
    }
  };

  const checkNote = (id: NoteId) => check(isNoteId(id), "note id", id);
  const checkGroup = (path: GroupPath) => check(isGroupPath(path), "group path", path);
  const noteOp = async (operation: string, args: Record<string, unknown>) => {
    try {
      return await invoke(`notes|${operation}`, args);
    } catch (error) {
      throw noteErrorFromHost(error);
    }
  };

  // What this page knows of each note file, so that a write never replaces a change it has not
  // seen: the version it last read or wrote (the write then expects exactly that file), or null
  // when it found the note missing (the write then creates it and replaces nothing).
  const seen = new Map<NoteId, string | null>();
  // The text of the version in `seen`, where this page read or wrote it: a read asks the host for
  // the text only when the file has moved on, so saving a long note does not read it back whole.
  const heldTexts = new Map<NoteId, string>();
  const forget = (id: NoteId) => {
    seen.delete(id);
    heldTexts.delete(id);
  };
  // The notes known to exist since the last scan; a note outside it is new, and its first write
  // must not replace a file another program made meanwhile. null: not known (no scan yet, or a
  // group operation moved notes this page has not listed).
  let known: Set<NoteId> | null = null;
  const expectFor = (id: NoteId): string | null | undefined => {
    if (seen.has(id)) return seen.get(id);
    return known && !known.has(id) ? null : undefined;
  };
  const forgetInside = (group: GroupPath) => {
    for (const id of [...seen.keys()]) if (isSameOrInside(id, group)) forget(id);
    known = null;
  };
  const checkAttachment = (path: string) => {
    const prefix = `${attachmentsFolder}/`;
    check(path.startsWith(prefix) && isPlainName(path.slice(prefix.length)), "attachment path", path);
  };
  const syncPath = (name: string) => {
    check(isInsidePath(name), "sync file name", name);
    return under(`${SYNC_FOLDER}/${name}`);
  };

  async function readNote(id: NoteId): Promise<string | null> {
    checkNote(id);
    const version = seen.get(id);
    const held = version ? heldTexts.get(id) : undefined;
    const args = held === undefined ? { id } : { id, unless: version };
    const read = (await noteOp("read", args)) as
      { text: string; version: string } | { version: string; unchanged: true } | null;
    if (read === null) {
      seen.set(id, null);
      heldTexts.delete(id);
      return null;
    }
    // Another read or a write may have moved the version on meanwhile; the held text is only
    // used when it is still the one of the version the host answered for.
    const text = "unchanged" in read ? (seen.get(id) === read.version ? heldTexts.get(id) : undefined) : read.text;
    if (text === undefined) {
      forget(id);
      return readNote(id);
    }
    seen.set(id, read.version);
    heldTexts.set(id, text);
    return text;
  }

  const blobUrls = new Map<string, Promise<string>>();

  return {
    async scan() {
      const result = scanToNfc((await invoke("scan_notes")) as ScanResult);
      known = new Set(result.notes.map((note) => note.id));
      return result;
    },

    readNote,

    async writeNote(id, text) {
      checkNote(id);
      const expect = expectFor(id);
      const args = expect === undefined ? { id, text } : { id, text, expect };
      const { version } = (await noteOp("write", args)) as { version: string };
      seen.set(id, version);
      heldTexts.set(id, text);
      known?.add(id);
    },

    async renameNote(from, to) {
      checkNote(from);
      checkNote(to);
      await noteOp("rename_note", { from, to });
      // A rename keeps the file itself, so what was seen of it still holds under the new id.
      const version = seen.get(from);
      const text = heldTexts.get(from);
      forget(from);
      if (version !== undefined && version !== null) seen.set(to, version);
      if (version && text !== undefined) heldTexts.set(to, text);
      known?.delete(from);
      known?.add(to);
    },

    async trashNote(id) {
      checkNote(id);
      await noteOp("trash_note", { id });
      forget(id);
      known?.delete(id);
    },

    async createGroup(path) {
      checkGroup(path);
      await noteOp("create_group", { path });
    },

    async renameGroup(from, to) {
      checkGroup(from);
      checkGroup(to);
      await noteOp("rename_group", { from, to });
      for (const [id, version] of [...seen]) {
        if (!isSameOrInside(id, from)) continue;
        const text = heldTexts.get(id);
        forget(id);
        if (version !== null) seen.set(rebasePath(id, from, to), version);
        if (version !== null && text !== undefined) heldTexts.set(rebasePath(id, from, to), text);
      }
      known = null;
    },

    async trashGroup(path) {
      checkGroup(path);
      await noteOp("trash_group", { path });
      forgetInside(path);
    },

    async readSyncFile(name) {
      const path = await syncPath(name);
      return readIfThere(path, () => readFile(path));
    },

    async writeSyncFile(name, bytes) {
      // One call: the host replaces the file whole and flushes it and its folder to disk. The
      // folder is made only when a write finds it missing (the notes folder removed, a first start).
      const path = await syncPath(name);
      try {
        await writeFile(path, bytes);
      } catch (error) {
        const folder = path.slice(0, path.lastIndexOf("/"));
        if (await exists(folder).catch(() => true)) throw error;
        await ensureFolder(folder);
        await writeFile(path, bytes);
      }
    },

    async saveAttachment(name, bytes) {
      const fileName = attachmentFileName(name);
      const data = bytesToBase64(bytes);
      // The host creates the file only where no entry of that name is, so two saves in one second
      // (from any window or program) never replace each other: a taken name moves on to the next.
      for (let n = 1; n <= MAX_NAME_TRIES; n++) {
        const stored = `${attachmentsFolder}/${n === 1 ? fileName : numberedAttachmentName(fileName, n)}`;
        try {
          await invoke("attachments|create", { path: stored, data });
          return stored;
        } catch (error) {
          if (!isExists(error)) throw error;
        }
      }
      throw new Error(`no free attachment name for ${JSON.stringify(fileName)}`);
    },

    attachmentUrl(path) {
      let url = blobUrls.get(path);
      if (!url) {
        url = (async () => {
          checkAttachment(path);
          const bytes = await readFile(path);
          return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: audioMimeType(path) }));
        })();
        blobUrls.set(path, url);
        // A missing file may appear later (sync); only a made URL is kept.
        url.catch(() => blobUrls.delete(path));
      }
      return url;
    },

    async openAttachment(path) {
      checkAttachment(path);
      await invoke("opener|open_path", { path });
    },

    async listTrash() {
      return (await noteOp("list_trash", {})) as TrashEntry[];
    },

    async restoreFromTrash(entry, name) {
      check(isPlainName(entry.key), "trash entry", entry.key);
      check(isNoteId(name) && !name.includes("/"), "name", name);
      await noteOp("restore", { key: entry.key, name });
      forget(name);
      if (entry.kind === "group") forgetInside(name);
      else known?.add(name);
    },
  };
}
