// The shared text document of a note: a Yjs document whose text "md" holds the
// note's Markdown. Edits typed in the editor, changes made on disk and versions
// from other devices all become edits of this document, and Yjs merges them.
import diff from "fast-diff";
import * as Y from "yjs";

/**
 * Who made a change: the editor itself, the text the notes store holds, the note
 * file on disk, or another device (and the stored document file).
 */
export type ChangeOrigin = "editor" | "text" | "disk" | "remote";

const TEXT_NAME = "md";

export function noteDocText(doc: Y.Doc): Y.Text {
  return doc.getText(TEXT_NAME);
}

export function normalizeLineEnds(text: string): string {
  // The look-up first: a replace walks and copies the whole text even when it finds nothing.
  return text.includes("\r") ? text.replace(/\r\n?/g, "\n") : text;
}

/**
 * Makes the document's text equal to the text by a minimal edit, in one transaction; false when
 * the text was equal already.
 */
export function applyTextDiff(doc: Y.Doc, text: string, origin: ChangeOrigin): boolean {
  const wanted = normalizeLineEnds(text);
  const ytext = noteDocText(doc);
  const current = ytext.toString();
  if (current === wanted) return false;
  doc.transact(() => {
    let at = 0;
    for (const [op, run] of diff(current, wanted)) {
      if (op === diff.EQUAL) {
        at += run.length;
      } else if (op === diff.DELETE) {
        ytext.delete(at, run.length);
      } else {
        ytext.insert(at, run);
        at += run.length;
      }
    }
  }, origin);
  return true;
}

/** The document's full state in the version-1 update encoding. */
export function docState(doc: Y.Doc): Uint8Array {
  return Y.encodeStateAsUpdate(doc);
}

/** A document from a stored state, or null when the state cannot be read. */
export function docFromState(update: Uint8Array): Y.Doc | null {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, update, "remote");
    return doc;
  } catch {
    doc.destroy();
    return null;
  }
}

/**
 * A note's document from its stored state and the text on disk. A damaged state
 * gives an empty document, so the disk text is kept and only its history restarts.
 */
export function noteDoc(update: Uint8Array | null, diskText: string | null): Y.Doc {
  const doc = (update && docFromState(update)) || new Y.Doc();
  if (diskText !== null) applyTextDiff(doc, diskText, "disk");
  return doc;
}

/**
 * A note's document as `noteDoc` makes it, and its state as it was then, encoded only when first
 * asked for: encoding a long note's document held the window for the better part of a second on
 * every opening, while the state is needed only when a change on disk is merged. The state is
 * the stored one where the disk text changed nothing; otherwise the document is made again the
 * same way, with the same client id, so that its edits have the same ids as the live document's.
 */
export function openNoteDoc(
  update: Uint8Array | null,
  diskText: string | null,
): { doc: Y.Doc; state: () => Uint8Array } {
  const stored = update && docFromState(update);
  const doc = stored || new Y.Doc();
  const clientID = doc.clientID;
  const changed = diskText !== null && applyTextDiff(doc, diskText, "disk");
  if (stored && !changed) return { doc, state: () => update! };
  let state: Uint8Array | null = null;
  return {
    doc,
    state: () => {
      if (state === null) {
        const again = (stored && docFromState(update!)) || new Y.Doc();
        try {
          again.clientID = clientID;
          if (diskText !== null) applyTextDiff(again, diskText, "disk");
          state = docState(again);
        } finally {
          again.destroy();
        }
      }
      return state;
    },
  };
}

/**
 * Merges a text found on disk into the live document; returns the new base state.
 * The disk change is replayed as a fresh participant's edits against the common
 * ancestor (the base), so the live document keeps its own unsaved edits and Yjs
 * merges the two.
 *
 * Where both inserted at the same place, Yjs puts the insert of the lower client id
 * first. The disk participant takes an id above every id the two documents know, so
 * what was typed here stays where it was typed, before the disk's insert (a random
 * id made that a coin toss: words typed at the end of a line landed after a line the
 * other program had added below it).
 */
// The id must also be one no other device picks: two devices that know the same ids would
// both take "highest + 1", and Yjs takes two edits under one id and clock for one edit, so
// each device silently dropped the other's merged change. A random step above the highest
// id keeps the order and makes a clash unlikely; the step is small so ids stay far below
// 2^53 however many merges a note sees.
const DISK_ID_STEP = 2 ** 24;

function diskClientId(doc: Y.Doc, ancestor: Y.Doc): number {
  const highest = Math.max(doc.clientID, ...doc.store.clients.keys(), ...ancestor.store.clients.keys());
  return highest + 1 + Math.floor(Math.random() * DISK_ID_STEP);
}
export function mergeDiskText(doc: Y.Doc, baseState: Uint8Array, diskText: string): Uint8Array {
  const ancestor = new Y.Doc();
  try {
    Y.applyUpdate(ancestor, baseState, "remote");
    ancestor.clientID = diskClientId(doc, ancestor);
    applyTextDiff(ancestor, diskText, "disk");
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(ancestor, Y.encodeStateVector(doc)), "disk");
    return docState(ancestor);
  } finally {
    ancestor.destroy();
  }
}

/**
 * The three-way merge of two texts made from one base: each side's changes against the base, both
 * kept, by the same rules a document merges a disk change with.
 */
export function mergeTexts(base: string, ours: string, theirs: string): string {
  if (ours === base) return theirs;
  if (theirs === base || theirs === ours) return ours;
  const start = new Y.Doc();
  const one = new Y.Doc();
  const two = new Y.Doc();
  try {
    applyTextDiff(start, base, "text");
    const state = docState(start);
    Y.applyUpdate(one, state);
    Y.applyUpdate(two, state);
    // The lower client id's insert comes first where both inserted at one place: ours.
    one.clientID = Math.max(start.clientID, ...start.store.clients.keys()) + 1;
    two.clientID = one.clientID + 1;
    applyTextDiff(one, ours, "text");
    applyTextDiff(two, theirs, "disk");
    Y.applyUpdate(one, Y.encodeStateAsUpdate(two, Y.encodeStateVector(one)));
    return noteDocText(one).toString();
  } finally {
    start.destroy();
    one.destroy();
    two.destroy();
  }
}
