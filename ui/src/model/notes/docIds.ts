// The document-id map ("ids.json"): which shared document, and which server
// record, belongs to which note path.
import type { NoteId } from "./ids";

export interface DocIdMap {
  readonly v: 1;
  /** Note path → document id, in insertion order. */
  readonly ids: Readonly<Record<NoteId, string>>;
}

// Paths are user names; a record without a prototype keeps a note called
// "__proto__" or "constructor" an ordinary key.
function idRecord(entries: Iterable<[string, string]> = []): Record<NoteId, string> {
  const ids = Object.create(null) as Record<NoteId, string>;
  for (const [path, id] of entries) ids[path] = id;
  return ids;
}

function hasPath(map: DocIdMap, path: NoteId): boolean {
  return Object.hasOwn(map.ids, path);
}

export function docIdOf(map: DocIdMap, path: NoteId): string | undefined {
  return hasPath(map, path) ? map.ids[path] : undefined;
}

export function emptyDocIdMap(): DocIdMap {
  return { v: 1, ids: idRecord() };
}

export function readDocIdMap(text: string | null): DocIdMap {
  if (text === null) return emptyDocIdMap();
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return emptyDocIdMap();
  }
  if (typeof data !== "object" || data === null) return emptyDocIdMap();
  const { v, ids } = data as { v?: unknown; ids?: unknown };
  if (v !== 1 || typeof ids !== "object" || ids === null || Array.isArray(ids)) return emptyDocIdMap();
  const entries = Object.entries(ids);
  if (!entries.every(([, id]) => typeof id === "string")) return emptyDocIdMap();
  return { v: 1, ids: idRecord(entries as [string, string][]) };
}

/** The map as stored: JSON without spaces. */
export function docIdMapText(map: DocIdMap): string {
  return JSON.stringify({ v: 1, ids: map.ids });
}

export interface NoteText {
  path: NoteId;
  text: string;
}

/**
 * The map for the current notes. A fresh note (a path without an id) takes the id
 * of the first vanished path whose last text equals its text, so a note renamed
 * or moved outside the app keeps its document and its server record.
 */
export function reconcileIds(
  map: DocIdMap,
  notes: readonly NoteText[],
  newId: () => string,
  lastText: (path: NoteId) => string | undefined,
): DocIdMap {
  const present = new Set(notes.map((n) => n.path));
  const vanished = Object.keys(map.ids).filter((path) => !present.has(path));
  const seen = new Set<NoteId>();
  const fresh = notes.filter((n) => !hasPath(map, n.path) && !seen.has(n.path) && seen.add(n.path));
  if (vanished.length === 0 && fresh.length === 0) return map;

  const entries: [string, string][] = Object.entries(map.ids).filter(([path]) => present.has(path));
  const claimed = new Set<NoteId>();
  for (const note of fresh) {
    const from = vanished.find((path) => !claimed.has(path) && lastText(path) === note.text);
    if (from !== undefined) claimed.add(from);
    entries.push([note.path, from !== undefined ? map.ids[from] : newId()]);
  }
  return { v: 1, ids: idRecord(entries) };
}

export function moveDocId(map: DocIdMap, from: NoteId, to: NoteId): DocIdMap {
  if (!hasPath(map, from) || from === to) return map;
  const id = map.ids[from];
  const entries = Object.entries(map.ids).filter(([path]) => path !== from && path !== to);
  entries.push([to, id]);
  return { v: 1, ids: idRecord(entries) };
}

export function moveGroupDocIds(map: DocIdMap, from: string, to: string): DocIdMap {
  const inside = (path: string) => path === from || path.startsWith(`${from}/`);
  if (from === to || !Object.keys(map.ids).some(inside)) return map;
  const entries = Object.entries(map.ids).map(([path, id]): [string, string] => [
    inside(path) ? to + path.slice(from.length) : path,
    id,
  ]);
  return { v: 1, ids: idRecord(entries) };
}

export function removeDocIds(map: DocIdMap, remove: (path: NoteId, id: string) => boolean): DocIdMap {
  const entries = Object.entries(map.ids);
  const kept = entries.filter(([path, id]) => !remove(path, id));
  return kept.length === entries.length ? map : { v: 1, ids: idRecord(kept) };
}
