// Sorting the notes, the group tree and the date sections of the sidebar.
import { INBOX_ID, baseName, parentPath, pathPrefixes, type GroupPath, type NoteId } from "./ids";
import { ruCollator } from "./order";

export type SortMode = "manual" | "name" | "modified";

/** Values by note id, as a Map or a plain record. */
export type NoteValues<T> = ReadonlyMap<NoteId, T> | Readonly<Record<NoteId, T>>;

// A plain record is read through hasOwn so that a note called like an Object
// member ("constructor", "__proto__") finds no inherited value.
export function noteValue<T>(values: NoteValues<T>, id: NoteId): T | undefined {
  if (values instanceof Map) return values.get(id);
  const record = values as Readonly<Record<NoteId, T>>;
  return Object.hasOwn(record, id) ? record[id] : undefined;
}

/** The Inbox, then the pinned notes, then the rest, each part in the mode's order. */
export function sortNotes(
  ids: readonly NoteId[],
  mode: SortMode | string,
  pinned: ReadonlySet<NoteId> | readonly NoteId[],
  modified: NoteValues<number>,
): NoteId[] {
  const pins = pinned instanceof Set ? pinned : new Set(pinned as readonly NoteId[]);
  const sorted = [...ids];
  if (mode === "name") sorted.sort((a, b) => ruCollator.compare(baseName(a), baseName(b)));
  else if (mode === "modified") sorted.sort((a, b) => (noteValue(modified, b) ?? 0) - (noteValue(modified, a) ?? 0));
  const rank = (id: NoteId) => (id === INBOX_ID ? 0 : pins.has(id) ? 1 : 2);
  return sorted.sort((a, b) => rank(a) - rank(b));
}

export interface GroupNode {
  path: GroupPath;
  name: string;
  notes: NoteId[];
  groups: GroupNode[];
  total: number;
}

export interface GroupTree {
  notes: NoteId[];
  groups: GroupNode[];
}

export function groupTree(ids: readonly NoteId[], groups: readonly GroupPath[]): GroupTree {
  const nodes = new Map<GroupPath, GroupNode>();
  const node = (path: GroupPath) => {
    let found = nodes.get(path);
    if (!found) {
      found = { path, name: baseName(path), notes: [], groups: [], total: 0 };
      nodes.set(path, found);
    }
    return found;
  };
  const parents = [...groups, ...ids.map(parentPath).filter((g): g is GroupPath => g !== null)];
  for (const group of parents) for (const prefix of pathPrefixes(group)) node(prefix);

  const tree: GroupTree = { notes: [], groups: [] };
  for (const id of ids) {
    const group = parentPath(id);
    (group === null ? tree.notes : node(group).notes).push(id);
  }
  for (const n of nodes.values()) {
    const parent = parentPath(n.path);
    (parent === null ? tree.groups : node(parent).groups).push(n);
  }
  const finish = (list: GroupNode[]): number => {
    list.sort((a, b) => ruCollator.compare(a.name, b.name));
    let sum = 0;
    for (const n of list) {
      n.total = n.notes.length + finish(n.groups);
      sum += n.total;
    }
    return sum;
  };
  finish(tree.groups);
  return tree;
}

export type DateSection = "today" | "yesterday" | "week" | "earlier";
export const dateSections: readonly DateSection[] = ["today", "yesterday", "week", "earlier"];

const DAY_MS = 86_400_000;

function localMidnight(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

export function dateSection(ms: number | null | undefined, now: Date | number): DateSection {
  if (!ms) return "earlier";
  // Rounding makes the days of 23 and 25 hours around a clock change count as one.
  const days = Math.round((localMidnight(+now) - localMidnight(ms)) / DAY_MS);
  if (days <= 0) return "today";
  if (days === 1) return "yesterday";
  return days <= 6 ? "week" : "earlier";
}

export interface DatedIds {
  section: DateSection;
  ids: NoteId[];
}

export function sectionsByDate(ids: readonly NoteId[], modified: NoteValues<number>, now: Date | number): DatedIds[] {
  const bySection = new Map<DateSection, NoteId[]>(dateSections.map((s) => [s, []]));
  for (const id of ids) bySection.get(dateSection(noteValue(modified, id), now))!.push(id);
  return dateSections
    .filter((s) => bySection.get(s)!.length > 0)
    .map((section) => ({ section, ids: bySection.get(section)! }));
}
