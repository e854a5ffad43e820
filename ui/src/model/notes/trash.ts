// Names of the entries of the notes trash (".trash"): "<name> <stamp>.md" for a
// note, "<name> <stamp>" for a group, the stamp being the UTC time of deletion.
import { cleanNoteName, sameNameRu, toNfc, type NamedKind } from "./ids";

export interface TrashEntry {
  /** The entry's file or folder name in ".trash", unchanged. */
  key: string;
  /** The base-name part, NFC. */
  name: string;
  kind: NamedKind;
  /** The stamp read as UTC, ms since 1970. */
  deleted: number;
}

export const TRASH_FOLDER = ".trash";

/** UTC year-month-day-hour-minute-second joined by "-": 2025-03-07-14-05-09. */
export function trashStamp(at: Date = new Date()): string {
  return at.toISOString().slice(0, 19).replace(/[T:]/g, "-");
}

export function trashName(name: string, kind: NamedKind, at: Date = new Date()): string {
  return `${name} ${trashStamp(at)}${kind === "note" ? ".md" : ""}`;
}

// The base name is as long as possible, so in a name with two stamps the first
// belongs to the base name.
const TRASH_NAME = /^([\s\S]*) (\d{4})-(\d{2})-(\d{2})-(\d{2})-(\d{2})-(\d{2})(\.md)?$/;

/** One entry of ".trash", or null when the name is not a trash entry's. */
export function parseTrashName(key: string, isFolder: boolean): TrashEntry | null {
  const m = TRASH_NAME.exec(key);
  if (!m) return null;
  const hasMd = m[8] !== undefined;
  if (hasMd === isFolder) return null;
  const [y, mo, d, h, mi, s] = m.slice(2, 8).map(Number);
  return {
    key,
    name: toNfc(m[1]),
    kind: isFolder ? "group" : "note",
    deleted: Date.UTC(y, mo - 1, d, h, mi, s),
  };
}

const ONE_SECOND = 1000;

/**
 * The trash name for an entry deleted at `at` that clashes with none of the
 * entries already in the trash. Moving an entry over an earlier one of the same
 * name would destroy the earlier deleted note, so when two entries of one name are
 * trashed within a second, the later one's stamp is moved on a second at a time.
 * Names are compared as the file system does (letter case and normalisation aside).
 */
export function freeTrashName(
  name: string,
  kind: NamedKind,
  existing: Iterable<string>,
  at: Date = new Date(),
): string {
  const keys = [...existing];
  let time = Math.floor(at.getTime() / ONE_SECOND) * ONE_SECOND;
  for (;;) {
    const candidate = trashName(name, kind, new Date(time));
    if (!keys.some((k) => sameNameRu(k, candidate))) return candidate;
    time += ONE_SECOND;
  }
}

/** Newest first. */
export function sortTrash(entries: readonly TrashEntry[]): TrashEntry[] {
  return [...entries].sort((a, b) => b.deleted - a.deleted);
}

/**
 * The name to restore a trashed entry under. A trash entry may carry an empty
 * base name or one starting with "." (written by another program); restored as it
 * is, the note would be hidden from the library, so such a name is cleaned, and
 * replaced by `fallback` when nothing is left.
 */
export function restorableName(name: string, fallback: string): string {
  const nfc = toNfc(name);
  if (nfc.trim() !== "" && !nfc.startsWith(".")) return nfc;
  return cleanNoteName(nfc) || cleanNoteName(fallback) || fallback;
}
