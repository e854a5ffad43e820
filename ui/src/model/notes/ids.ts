// Note ids, group paths and note names: the pure helpers that every part of the
// notes library shares.

/** A note's path relative to the notes root, "/"-joined, without ".md", NFC. */
export type NoteId = string;
/** A group's folder path relative to the notes root, "/"-joined, NFC. */
export type GroupPath = string;

export interface ScannedNote {
  id: NoteId;
  /** Modification time of the note file in ms since 1970; 0 when unknown. */
  modified: number;
}

export interface ScanResult {
  notes: ScannedNote[];
  groups: GroupPath[];
}

/** The Inbox note: top level, never renamed, moved, archived or deleted. */
export const INBOX_ID: NoteId = "Входящие";

/** Groups nest at most this many levels below the notes root. */
export const MAX_GROUP_DEPTH = 8;

/** Longest note or group name that a user can type, in code points. */
export const NOTE_NAME_MAX = 60;

export type NamedKind = "note" | "group";

export function toNfc(text: string): string {
  return text.normalize("NFC");
}

export function parentPath(path: string): GroupPath | null {
  const at = path.lastIndexOf("/");
  return at < 0 ? null : path.slice(0, at);
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function joinPath(group: GroupPath | null | undefined, name: string): string {
  return group ? `${group}/${name}` : name;
}

export function isSameOrInside(path: string, group: GroupPath): boolean {
  return path === group || path.startsWith(`${group}/`);
}

export function rebasePath(path: string, from: string, to: string): string {
  return isSameOrInside(path, from) ? to + path.slice(from.length) : path;
}

/** "a/b/c" → ["a", "a/b", "a/b/c"]. */
export function pathPrefixes(path: string): string[] {
  const parts = path.split("/");
  return parts.map((_, i) => parts.slice(0, i + 1).join("/"));
}

/** Base names of the ids that lie directly in `group` (top level for null). */
export function childNames(ids: readonly string[], group: GroupPath | null | undefined): string[] {
  const want = group || null;
  return ids.filter((id) => parentPath(id) === want).map(baseName);
}

// Names are compared the way the Mac's default file system compares them: without
// letter case and without regard to Unicode normalisation, so "Café" typed as NFD
// and NFC, or "Work" and "work", are the same name.
function nameKey(name: string): string {
  return toNfc(toNfc(name).toLocaleLowerCase("ru"));
}

export function sameNameRu(a: string, b: string): boolean {
  return nameKey(a) === nameKey(b);
}

/** The first `max` code points of a text; never splits a surrogate pair. */
export function cutCodePoints(text: string, max: number): string {
  let end = 0;
  let count = 0;
  for (const ch of text) {
    if (count === max) break;
    end += ch.length;
    count += 1;
  }
  return text.slice(0, end);
}

const NAME_FORBIDDEN = /[/\\:*?"<>|\r\n\t]/g;

/** A typed note or group name made safe; "" means no name. */
export function cleanNoteName(text: string): string {
  const spaced = toNfc(text)
    .replace(NAME_FORBIDDEN, " ")
    .replace(/\s+/g, " ")
    .replace(/^[\s.]+/, "")
    .trim();
  return cutCodePoints(spaced, NOTE_NAME_MAX).trim();
}

/** `name`, or the first of "name 2", "name 3", … that no taken name equals. */
export function uniqueName(name: string, taken: Iterable<string>): string {
  const wanted = toNfc(name);
  const keys = new Set<string>();
  for (const t of taken) keys.add(nameKey(t));
  if (!keys.has(nameKey(wanted))) return wanted;
  for (let n = 2; ; n += 1) {
    const candidate = `${wanted} ${n}`;
    if (!keys.has(nameKey(candidate))) return candidate;
  }
}

// Ids and paths that arrive from outside the user's typing (the scan, drag data,
// deep links, sync records, other windows) become file paths below the notes root.
// These checks keep such a value from leaving the root or naming a hidden entry.
function isLibraryPath(path: unknown, maxParts: number): path is string {
  if (typeof path !== "string" || path === "" || path.includes("\0")) return false;
  const parts = path.split("/");
  if (parts.length > maxParts) return false;
  return parts.every((part) => part !== "" && !part.startsWith("."));
}

/** A relative "/"-joined note id with no empty, "." or ".." or hidden component. */
export function isNoteId(id: unknown): id is NoteId {
  return isLibraryPath(id, MAX_GROUP_DEPTH + 1);
}

/** A relative "/"-joined group path, at most `MAX_GROUP_DEPTH` levels deep. */
export function isGroupPath(path: unknown): path is GroupPath {
  return isLibraryPath(path, MAX_GROUP_DEPTH);
}

/** The NFC form of a note id from outside; throws when it is not a note id. */
export function checkNoteId(id: unknown): NoteId {
  const nfc = typeof id === "string" ? toNfc(id) : id;
  if (!isNoteId(nfc)) throw new Error("invalid note id");
  return nfc;
}

/** The NFC form of a group path from outside; throws when it is not one. */
export function checkGroupPath(path: unknown): GroupPath {
  const nfc = typeof path === "string" ? toNfc(path) : path;
  if (!isGroupPath(nfc)) throw new Error("invalid group path");
  return nfc;
}

/** A scan result with every id and group path in NFC. */
export function scanToNfc(scan: ScanResult): ScanResult {
  return {
    notes: scan.notes.map((n) => ({ id: toNfc(n.id), modified: n.modified })),
    groups: scan.groups.map(toNfc),
  };
}
