// A note as a row of the sync table, the fingerprint that tells whether a note changed since it
// was last synced, and the rules that decide what a pulled row means for the local notes.
import { base64ToBytes, bytesToBase64 } from "../platform/base64";
import {
  baseName,
  childNames,
  emptyMark,
  isNoteId,
  joinPath,
  parentPath,
  readMark,
  uniqueName,
  type NoteId,
  type NoteMark,
} from "../model/notes";

/** The `data` of a live row. */
export interface SyncRecord {
  v: 1;
  path: NoteId;
  /** Base64 of the note document's full state. */
  doc: string;
  tags?: string[];
  archived?: true;
}

/** A pulled record, read. */
export interface ReadRecord {
  path: NoteId;
  doc: Uint8Array;
  mark: NoteMark;
}

export function syncRecord(path: NoteId, state: Uint8Array, mark: NoteMark = emptyMark): SyncRecord {
  const record: SyncRecord = { v: 1, path, doc: bytesToBase64(state) };
  if (mark.tags.length > 0) record.tags = [...mark.tags];
  if (mark.archived) record.archived = true;
  return record;
}

/**
 * The record of a row's data, or null when it is not one. The path comes from another device and
 * becomes a file path here, so one that would leave the notes folder or name a hidden entry is
 * not a record.
 */
export function readSyncRecord(data: unknown): ReadRecord | null {
  if (data === null || typeof data !== "object" || Array.isArray(data)) return null;
  const { v, path, doc } = data as { v?: unknown; path?: unknown; doc?: unknown };
  if (v !== 1 || typeof path !== "string" || path === "" || typeof doc !== "string") return null;
  if (!isNoteId(path)) return null;
  let bytes: Uint8Array;
  try {
    bytes = base64ToBytes(doc);
  } catch {
    return null;
  }
  return { path, doc: bytes, mark: readMark(data) };
}

// 32-bit FNV-1a over UTF-16 code units.
const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

/** Tells a note's path, text and mark apart from every other state of them it is likely to have. */
export function noteFingerprint(path: NoteId, text: string, mark: NoteMark = emptyMark): string {
  let input = `${path}\u0000${text}`;
  if (mark.tags.length > 0 || mark.archived) {
    input += `\u0000${mark.tags.join("")}`;
    if (mark.archived) input += "\u0000a";
  }
  let hash = FNV_OFFSET;
  for (let i = 0; i < input.length; i++) {
    hash ^= input.charCodeAt(i);
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return `${input.length}:${hash.toString(36)}`;
}

export type RemoteDecision =
  | { kind: "skip" }
  | { kind: "trash"; path: NoteId }
  | { kind: "merge"; path: NoteId; moveTo: NoteId | null }
  | { kind: "adopt"; path: NoteId; keep: boolean }
  | { kind: "create"; path: NoteId };

export interface RemoteContext {
  /** The document-id map's paths and ids. */
  ids: Readonly<Record<NoteId, string>>;
  /** Each local note's text. */
  text: (path: NoteId) => string | undefined;
  /** Whether a document id has a sent fingerprint. */
  known: (id: string) => boolean;
  /** The Inbox's id. */
  shared: NoteId;
}

function firstPathOf(ids: Readonly<Record<NoteId, string>>, id: string): NoteId | null {
  for (const path of Object.keys(ids)) if (ids[path] === id) return path;
  return null;
}

/** What a pulled change means for the local notes. */
export function decideRemoteChange(
  id: string,
  deleted: boolean,
  record: ReadRecord | null,
  remoteText: string | null,
  context: RemoteContext,
): RemoteDecision {
  const { ids } = context;
  const local = firstPathOf(ids, id);
  if (deleted) return local !== null ? { kind: "trash", path: local } : { kind: "skip" };
  if (record === null) return { kind: "skip" };
  const mapped = (path: NoteId) => Object.hasOwn(ids, path);
  if (local !== null) {
    const moveTo = record.path !== local && !mapped(record.path) ? record.path : null;
    return { kind: "merge", path: local, moveTo };
  }
  const path = record.path;
  if (!mapped(path)) return { kind: "create", path };
  if (!context.known(ids[path]) && remoteText !== null) {
    if (context.text(path) === remoteText) return { kind: "adopt", path, keep: false };
    if (path === context.shared) return { kind: "adopt", path, keep: true };
  }
  const group = parentPath(path);
  return { kind: "create", path: joinPath(group, uniqueName(baseName(path), childNames(Object.keys(ids), group))) };
}

/** The base with the addition after a blank line, unless the base holds it already. */
export function appendUnlessPresent(base: string, addition: string): string {
  const added = addition.trim();
  if (added === "" || base.includes(added)) return base;
  if (base.trim() !== "") return `${base.trimEnd()}\n\n${added}\n`;
  return addition;
}
