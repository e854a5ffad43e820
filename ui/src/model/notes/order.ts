// The manual order of the notes, the tab list and what a drag and drop means.
import {
  INBOX_ID,
  MAX_GROUP_DEPTH,
  baseName,
  childNames,
  isSameOrInside,
  joinPath,
  parentPath,
  rebasePath,
  sameNameRu,
  type GroupPath,
  type NoteId,
} from "./ids";

let collator: Intl.Collator | null = null;

/**
 * Russian collation. The collator is made on first use: making it loads the locale's data, which
 * is slow enough to delay the page's start when done as the module loads.
 */
export const ruCollator: Pick<Intl.Collator, "compare"> = {
  compare: (a: string, b: string) => (collator ??= new Intl.Collator("ru")).compare(a, b),
};

/** Saved ids that still exist in their order, then new ids by name; the Inbox first. */
export function orderWithInbox(saved: readonly NoteId[], ids: readonly NoteId[]): NoteId[] {
  const present = new Set(ids);
  const kept = new Set<NoteId>();
  for (const id of saved) if (present.has(id) && id !== INBOX_ID) kept.add(id);
  const fresh = [...new Set(ids)].filter((id) => id !== INBOX_ID && !kept.has(id)).sort(ruCollator.compare);
  return [INBOX_ID, ...kept, ...fresh];
}

/** The list with id moved beside target; index 0, the Inbox's place, is never taken. */
export function insertTab(list: readonly NoteId[], id: NoteId, target: NoteId, after: boolean): NoteId[] {
  if (id === INBOX_ID || id === target) return list as NoteId[];
  const rest = list.filter((x) => x !== id);
  const at = rest.indexOf(target);
  const index = at < 0 ? 1 : Math.max(1, at + (after ? 1 : 0));
  rest.splice(index, 0, id);
  return rest;
}

/** The Inbox, then every other tab that keep accepts, each once. */
export function keepTabs(tabs: readonly NoteId[], keep: (id: NoteId) => boolean): NoteId[] {
  const out = new Set<NoteId>([INBOX_ID]);
  for (const id of tabs) if (id !== INBOX_ID && keep(id)) out.add(id);
  return [...out];
}

export function addTab(tabs: readonly NoteId[], id: NoteId): NoteId[] {
  return tabs.includes(id) ? (tabs as NoteId[]) : [...tabs, id];
}

export interface ClosedTabs {
  open: NoteId[];
  active: NoteId | null;
}

/** Closes a tab; a closed active tab hands over to the tab now at its place. */
export function closeTabIn(tabs: readonly NoteId[], id: NoteId, active: NoteId | null): ClosedTabs {
  const index = tabs.indexOf(id);
  if (id === INBOX_ID || index < 0) return { open: tabs as NoteId[], active };
  const open = tabs.filter((x) => x !== id);
  if (id !== active) return { open, active };
  return { open, active: open[index] ?? open[open.length - 1] ?? INBOX_ID };
}

export function rebaseAll(list: readonly string[], from: string, to: string): string[] {
  return list.map((path) => rebasePath(path, from, to));
}

/** True when no note but own lies directly in group under a name equal to name. */
export function isNameFree(
  order: readonly NoteId[],
  group: GroupPath | null | undefined,
  name: string,
  own: NoteId | null | undefined,
): boolean {
  const where = group || null;
  return !order.some((id) => id !== own && parentPath(id) === where && sameNameRu(baseName(id), name));
}

export const GROUP_DRAG_PREFIX = "group:";

export type DropPlan =
  | { kind: "none" }
  | { kind: "reorder"; order: NoteId[] }
  | { kind: "move-note"; from: NoteId; to: NoteId; order: NoteId[] }
  | { kind: "move-group"; from: GroupPath; to: GroupPath }
  | { kind: "error"; message: string };

/** The failure texts a drop can end in (the dictionary's `failures` group). */
export interface DropTexts {
  groupThere: (name: string) => string;
  nameTakenIn: (group: string | null, name: string) => string;
}

export interface DropLists {
  order: readonly NoteId[];
  groups: readonly GroupPath[];
}

function groupOfDragId(item: string): GroupPath | null {
  return item.startsWith(GROUP_DRAG_PREFIX) ? item.slice(GROUP_DRAG_PREFIX.length) : null;
}

// Folders deeper than the library's depth are not part of it, so a group moved
// that low would take its deepest notes out of sight; such a drop is refused.
function fitsDepth(lists: DropLists, from: GroupPath, to: GroupPath): boolean {
  const depth = (path: string) => path.split("/").length;
  const groupsFit = lists.groups.every(
    (g) => !isSameOrInside(g, from) || depth(rebasePath(g, from, to)) <= MAX_GROUP_DEPTH,
  );
  const notesFit = lists.order.every(
    (id) => !isSameOrInside(id, from) || depth(rebasePath(id, from, to)) <= MAX_GROUP_DEPTH + 1,
  );
  return groupsFit && notesFit;
}

/** What dropping dragged on target means: a note id, or "group:" + a group path. */
export function planDrop(
  lists: DropLists,
  dragged: string,
  target: string,
  after: boolean,
  texts: DropTexts,
): DropPlan {
  const targetGroup = groupOfDragId(target);
  const destination = targetGroup ?? parentPath(target);
  const draggedGroup = groupOfDragId(dragged);

  if (draggedGroup !== null) {
    if (destination !== null && isSameOrInside(destination, draggedGroup)) return { kind: "none" };
    if (destination === parentPath(draggedGroup)) return { kind: "none" };
    const name = baseName(draggedGroup);
    const to = joinPath(destination, name);
    if (!fitsDepth(lists, draggedGroup, to)) return { kind: "none" };
    if (lists.groups.some((g) => sameNameRu(g, to))) {
      return { kind: "error", message: texts.groupThere(name) };
    }
    return { kind: "move-group", from: draggedGroup, to };
  }

  if (dragged === INBOX_ID) return { kind: "none" };
  if (parentPath(dragged) === destination) {
    if (targetGroup !== null) return { kind: "none" };
    return { kind: "reorder", order: insertTab(lists.order, dragged, target, after) };
  }

  const name = baseName(dragged);
  if (childNames(lists.order, destination).some((n) => sameNameRu(n, name))) {
    return { kind: "error", message: texts.nameTakenIn(destination === null ? null : baseName(destination), name) };
  }
  const to = joinPath(destination, name);
  let order = lists.order.map((id) => (id === dragged ? to : id));
  if (targetGroup === null) order = insertTab(order, to, target, after);
  return { kind: "move-note", from: dragged, to, order };
}
