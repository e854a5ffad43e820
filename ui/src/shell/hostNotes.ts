// The notes library on the desktop host: the note files, groups, trash, attachments and sync files
// under the notes folder, over the host's file operations and `scan_notes`. Kept apart from the
// rest of the host platform so the folder operations can be tightened in one place.
import {
  NameTakenError,
  TRASH_FOLDER,
  baseName,
  freeTrashName,
  isGroupPath,
  isNoteId,
  parentPath,
  parseTrashName,
  sameNameRu,
  scanToNfc,
  sortTrash,
  type GroupPath,
  type NamedKind,
  type NoteId,
  type ScanResult,
  type TrashEntry,
} from "../notes";
import { attachmentFileName, attachmentsFolder, audioMimeType, numberedAttachmentName } from "./attachmentFiles";
import { base64ToBytes, bytesToBase64 } from "./base64";

export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface HostNotes {
  scan(): Promise<ScanResult>;
  readNote(id: NoteId): Promise<string | null>;
  writeNote(id: NoteId, text: string): Promise<void>;
  renameNote(from: NoteId, to: NoteId): Promise<void>;
  trashNote(id: NoteId): Promise<void>;
  createGroup(path: GroupPath): Promise<void>;
  renameGroup(from: GroupPath, to: GroupPath): Promise<void>;
  trashGroup(path: GroupPath): Promise<void>;
  readSyncFile(name: string): Promise<Uint8Array | null>;
  writeSyncFile(name: string, bytes: Uint8Array): Promise<void>;
  saveAttachment(name: string, bytes: Uint8Array): Promise<string>;
  attachmentUrl(path: string): Promise<string>;
  openAttachment(path: string): Promise<void>;
  listTrash(): Promise<TrashEntry[]>;
  restoreFromTrash(entry: TrashEntry, name: string): Promise<void>;
}

/** The notes root, inside the user's Documents folder. */
export const NOTES_FOLDER = "Quillet";
const SYNC_FOLDER = ".quillet";

interface DirEntry {
  name: string;
  isDirectory: boolean;
}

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

function isSelfRename(from: string, to: string): boolean {
  return parentPath(from) === parentPath(to) && sameNameRu(baseName(from), baseName(to));
}

function randomToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function createHostNotes(invoke: Invoke): HostNotes {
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
  const rename = (from: string, to: string) => invoke("fs|rename", { from, to });

  /**
   * Writes through a temporary file in the same folder, then moves it over the target, so that
   * readers see the old or the new content, never a part. Each write has a temporary name of its
   * own (two windows saving one note must not share one), and the leading dot keeps the scan and
   * the trash listing from ever seeing it.
   */
  const writeReplacing = async (path: string, write: (tmp: string) => Promise<unknown>) => {
    const folder = path.slice(0, path.lastIndexOf("/"));
    await ensureFolder(folder);
    const tmp = `${folder}/.${baseName(path)}.${randomToken()}.tmp`;
    try {
      await write(tmp);
      await rename(tmp, path);
    } catch (error) {
      await invoke("fs|remove", { path: tmp }).catch(() => {});
      throw error;
    }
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

  const notePath = (id: NoteId) => {
    check(isNoteId(id), "note id", id);
    return under(`${id}.md`);
  };
  const groupFolder = (path: GroupPath) => {
    check(isGroupPath(path), "group path", path);
    return under(path);
  };
  const attachmentPath = (path: string) => {
    const prefix = `${attachmentsFolder}/`;
    check(path.startsWith(prefix) && isPlainName(path.slice(prefix.length)), "attachment path", path);
    return under(path);
  };
  const syncPath = (name: string) => {
    check(isInsidePath(name), "sync file name", name);
    return under(`${SYNC_FOLDER}/${name}`);
  };

  const listDir = async (path: string) => (await invoke("fs|read_dir", { path })) as DirEntry[];

  const moveToTrash = async (source: string, name: string, kind: NamedKind) => {
    const trash = await under(TRASH_FOLDER);
    await ensureFolder(trash);
    const taken = (await listDir(trash)).map((entry) => entry.name);
    await rename(source, `${trash}/${freeTrashName(name, kind, taken)}`);
  };

  const blobUrls = new Map<string, Promise<string>>();
  // Paths handed out by this window; a second save in the same second must not reuse one even
  // before the first file is on disk.
  const givenAttachments = new Set<string>();

  return {
    async scan() {
      return scanToNfc((await invoke("scan_notes")) as ScanResult);
    },

    async readNote(id) {
      const path = await notePath(id);
      return readIfThere(path, async () => (await invoke("fs|read_text_file", { path })) as string);
    },

    async writeNote(id, text) {
      const path = await notePath(id);
      await writeReplacing(path, (tmp) => invoke("fs|write_text_file", { path: tmp, contents: text }));
    },

    async renameNote(from, to) {
      const source = await notePath(from);
      const target = await notePath(to);
      if (!isSelfRename(from, to) && (await exists(target))) throw new NameTakenError("note", baseName(to));
      await ensureFolder(target.slice(0, target.lastIndexOf("/")));
      await rename(source, target);
    },

    async trashNote(id) {
      await moveToTrash(await notePath(id), baseName(id), "note");
    },

    async createGroup(path) {
      const folder = await groupFolder(path);
      if (await exists(folder)) throw new NameTakenError("group", baseName(path));
      await invoke("fs|mkdir", { path: folder, recursive: true });
    },

    async renameGroup(from, to) {
      const source = await groupFolder(from);
      const target = await groupFolder(to);
      if (!isSelfRename(from, to) && (await exists(target))) throw new NameTakenError("group", baseName(to));
      const parent = parentPath(to);
      if (parent !== null) await ensureFolder(await groupFolder(parent));
      await rename(source, target);
    },

    async trashGroup(path) {
      await moveToTrash(await groupFolder(path), baseName(path), "group");
    },

    async readSyncFile(name) {
      const path = await syncPath(name);
      return readIfThere(path, async () => base64ToBytes((await invoke("fs|read_file", { path })) as string));
    },

    async writeSyncFile(name, bytes) {
      const path = await syncPath(name);
      await writeReplacing(path, (tmp) => invoke("fs|write_file", { path: tmp, data: bytesToBase64(bytes) }));
    },

    async saveAttachment(name, bytes) {
      const folder = await under(attachmentsFolder);
      await ensureFolder(folder);
      const fileName = attachmentFileName(name);
      let stored = `${attachmentsFolder}/${fileName}`;
      for (let n = 2; givenAttachments.has(stored) || (await exists(await under(stored))); n++) {
        stored = `${attachmentsFolder}/${numberedAttachmentName(fileName, n)}`;
      }
      givenAttachments.add(stored);
      await invoke("fs|write_file", { path: await under(stored), data: bytesToBase64(bytes) });
      return stored;
    },

    attachmentUrl(path) {
      let url = blobUrls.get(path);
      if (!url) {
        url = (async () => {
          const data = (await invoke("fs|read_file", { path: await attachmentPath(path) })) as string;
          const bytes = base64ToBytes(data);
          return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: audioMimeType(path) }));
        })();
        blobUrls.set(path, url);
        // A missing file may appear later (sync); only a made URL is kept.
        url.catch(() => blobUrls.delete(path));
      }
      return url;
    },

    async openAttachment(path) {
      await invoke("opener|open_path", { path: await attachmentPath(path) });
    },

    async listTrash() {
      const trash = await under(TRASH_FOLDER);
      if (!(await exists(trash))) return [];
      const entries = (await listDir(trash))
        .map((entry) => parseTrashName(entry.name, entry.isDirectory))
        .filter((entry): entry is TrashEntry => entry !== null);
      return sortTrash(entries);
    },

    async restoreFromTrash(entry, name) {
      check(isPlainName(entry.key), "trash entry", entry.key);
      check(isNoteId(name) && !name.includes("/"), "name", name);
      const target = await under(entry.kind === "note" ? `${name}.md` : name);
      if (await exists(target)) throw new NameTakenError(entry.kind, name);
      await rename(await under(`${TRASH_FOLDER}/${entry.key}`), target);
    },
  };
}
