// The notes store's state changes as pure functions: each takes the state and gives
// the fields that change. The store applies them after the file operation succeeded;
// what follows a change (saving the workspace, starting the cloud controller) watches
// the state instead of being called from each operation.
import type { WorkspaceState } from "../model/settings/storedValues";
import {
  INBOX_ID,
  isSameOrInside,
  parentPath,
  pathPrefixes,
  rebasePath,
  type GroupPath,
  type NoteId,
} from "../model/notes/ids";
import { closeTabIn, keepTabs, orderWithInbox, rebaseAll } from "../model/notes/order";
import type { NotesStore } from "./storeTypes";

export type Change = Partial<NotesStore>;

/** The lists a transition reads. */
export type Lists = Pick<NotesStore, "order" | "openTabs" | "pinned" | "groups" | "library" | "modifiedAt" | "note">;

export function withKey<V>(map: ReadonlyMap<NoteId, V>, id: NoteId, value: V): Map<NoteId, V> {
  const next = new Map(map);
  next.set(id, value);
  return next;
}

export function withoutKeys<V>(map: ReadonlyMap<NoteId, V>, drop: (id: NoteId) => boolean): Map<NoteId, V> {
  return new Map([...map].filter(([id]) => !drop(id)));
}

export function rebaseKeys<V>(map: ReadonlyMap<NoteId, V>, from: string, to: string): Map<NoteId, V> {
  return new Map([...map].map(([id, v]): [NoteId, V] => [rebasePath(id, from, to), v]));
}

/** The groups with every group above the note added that is not there yet. */
export function withGroupPrefixes(groups: readonly GroupPath[], id: NoteId): GroupPath[] {
  const group = parentPath(id);
  if (group === null) return groups as GroupPath[];
  const added = pathPrefixes(group).filter((p) => !groups.includes(p));
  return added.length === 0 ? (groups as GroupPath[]) : [...groups, ...added];
}

/** A note renamed or moved: every list and map follows it; `order` replaces the order when given. */
export function noteRenamed(s: Lists, from: NoteId, to: NoteId, order?: NoteId[]): Change {
  const swap = (id: NoteId) => (id === from ? to : id);
  return {
    order: order ?? s.order.map(swap),
    openTabs: s.openTabs.map(swap),
    pinned: s.pinned.map(swap),
    library: new Map([...s.library].map(([id, v]) => [swap(id), v])),
    modifiedAt: new Map([...s.modifiedAt].map(([id, v]) => [swap(id), v])),
    note: s.note && s.note.id === from ? { ...s.note, id: to } : s.note,
  };
}

/** A group renamed or moved: its notes and subgroups follow it. */
export function groupRenamed(s: Lists, from: GroupPath, to: GroupPath): Change {
  return {
    groups: rebaseAll(s.groups, from, to),
    order: rebaseAll(s.order, from, to),
    openTabs: rebaseAll(s.openTabs, from, to),
    pinned: rebaseAll(s.pinned, from, to),
    library: rebaseKeys(s.library, from, to),
    modifiedAt: rebaseKeys(s.modifiedAt, from, to),
    note: s.note && { ...s.note, id: rebasePath(s.note.id, from, to) },
  };
}

/** A note gone to the trash, and the note to show next when it was the shown one (else null). */
export function noteDeleted(s: Lists, id: NoteId): { change: Change; show: NoteId | null } {
  const shown = s.note?.id ?? null;
  const next = closeTabIn(s.openTabs, id, shown).active;
  const keep = (x: NoteId) => x !== id;
  return {
    change: {
      order: s.order.filter(keep),
      openTabs: s.openTabs.filter(keep),
      pinned: s.pinned.filter(keep),
      library: withoutKeys(s.library, (x) => x === id),
    },
    show: shown === id ? (next === null || next === id ? INBOX_ID : next) : null,
  };
}

/** A group gone to the trash with everything in it; `showInbox` when the shown note was inside. */
export function groupDeleted(s: Lists, path: GroupPath): { change: Change; showInbox: boolean } {
  const inside = (id: string) => isSameOrInside(id, path);
  const keep = (id: string) => !inside(id);
  return {
    change: {
      groups: s.groups.filter(keep),
      order: s.order.filter(keep),
      openTabs: s.openTabs.filter(keep),
      pinned: s.pinned.filter(keep),
      library: withoutKeys(s.library, inside),
    },
    showInbox: s.note !== null && inside(s.note.id),
  };
}

/** A new note written: it joins the library at the end of the order. */
export function noteCreated(s: Lists, id: NoteId, text: string): Change {
  return { library: withKey(s.library, id, text), order: [...s.order, id] };
}

/** The pin of a note switched. */
export function pinToggled(s: Pick<NotesStore, "pinned">, id: NoteId): Change {
  return { pinned: s.pinned.includes(id) ? s.pinned.filter((x) => x !== id) : [...s.pinned, id] };
}

/**
 * The lists after a scan: notes that are gone leave the order, tabs, pins and library;
 * new ones join the order. `reread` holds the texts read again.
 */
export function scanned(
  s: Lists,
  scan: { notes: readonly { id: NoteId; modified: number }[]; groups: GroupPath[] },
  reread: ReadonlyMap<NoteId, string>,
): Change {
  const present = new Set(scan.notes.map((n) => n.id));
  const library = withoutKeys(s.library, (id) => !present.has(id));
  for (const [id, text] of reread) library.set(id, text);
  return {
    groups: scan.groups,
    order: orderWithInbox(s.order, [...present]),
    openTabs: keepTabs(s.openTabs, (id) => present.has(id)),
    pinned: s.pinned.filter((id) => present.has(id)),
    modifiedAt: new Map(scan.notes.map((n) => [n.id, n.modified])),
    library,
  };
}

/** The saved workspace applied to the notes there are: what is gone is left out. */
export function workspaceRestored(
  saved: WorkspaceState | null,
  present: ReadonlySet<NoteId>,
): Pick<NotesStore, "order" | "openTabs" | "pinned"> & { active: NoteId } {
  return {
    order: orderWithInbox(saved?.order ?? [], [...present]),
    openTabs: keepTabs(saved?.open ?? [], (id) => present.has(id)),
    pinned: [...new Set(saved?.pinned ?? [])].filter((id) => present.has(id)),
    active: saved && present.has(saved.active) ? saved.active : INBOX_ID,
  };
}

/** The workspace to save for a state, or null when nothing of it changed or none is to be saved. */
export function workspaceToSave(prev: NotesStore, next: NotesStore): WorkspaceState | null {
  if (!next.ready || !next.note) return null;
  const changed =
    next.order !== prev.order ||
    next.openTabs !== prev.openTabs ||
    next.pinned !== prev.pinned ||
    next.note.id !== prev.note?.id;
  return changed ? { order: next.order, open: next.openTabs, active: next.note.id, pinned: next.pinned } : null;
}
