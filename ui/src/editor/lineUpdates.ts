/**
 * Keeping per-line decorations of a long note up to date without rebuilding
 * them all: the previous set is mapped through the changes and only the lines
 * whose content changed get new decorations. Untouched chunks of the set stay
 * the same objects, so the view finds them equal without walking them.
 */
import type { ChangeSet, Range, Text } from "@codemirror/state";
import type { Decoration, DecorationSet } from "@codemirror/view";

/** Past this many changed lines one full build is cheaper than many small updates. */
const MAX_LINE_UPDATES = 64;

// Results, chips and variables each map their lines through the same
// transaction; one walk over a long note's lines serves all three.
const mapped = new WeakMap<ChangeSet, { oldDoc: Text; newDoc: Text; map: Int32Array }>();

/**
 * For every line of `newDoc` (0-based), the index of the same line in `oldDoc`,
 * or -1 for a line the changes touched. The array is shared: read it only.
 */
export function oldLineIndexes(changes: ChangeSet, oldDoc: Text, newDoc: Text): Int32Array {
  const known = mapped.get(changes);
  if (known && known.oldDoc === oldDoc && known.newDoc === newDoc) return known.map;
  const map = lineIndexes(changes, oldDoc, newDoc);
  mapped.set(changes, { oldDoc, newDoc, map });
  return map;
}

function lineIndexes(changes: ChangeSet, oldDoc: Text, newDoc: Text): Int32Array {
  // [first touched line, last touched line, shift after it] per changed range, in the new document.
  const runs: number[] = [];
  changes.iterChangedRanges((_fromA, toA, fromB, toB) => {
    const lastB = newDoc.lineAt(toB).number - 1;
    runs.push(newDoc.lineAt(fromB).number - 1, lastB, oldDoc.lineAt(toA).number - 1 - lastB);
  });
  const map = new Int32Array(newDoc.lines);
  let next = 0;
  let shift = 0;
  for (let r = 0; r < runs.length; r += 3) {
    for (; next < runs[r]; next++) map[next] = next + shift;
    if (next <= runs[r + 1]) map.fill(-1, next, runs[r + 1] + 1);
    next = Math.max(next, runs[r + 1] + 1);
    shift = runs[r + 2];
  }
  for (; next < map.length; next++) map[next] = next + shift;
  return map;
}

/** Every changed range keeps its number of lines: each line of `newDoc` is where it was in `oldDoc`. */
export function linesStayInPlace(changes: ChangeSet, oldDoc: Text, newDoc: Text): boolean {
  if (oldDoc.lines !== newDoc.lines) return false;
  let inPlace = true;
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    if (!inPlace) return;
    const oldLines = oldDoc.lineAt(toA).number - oldDoc.lineAt(fromA).number;
    inPlace = oldLines === newDoc.lineAt(toB).number - newDoc.lineAt(fromB).number;
  });
  return inPlace;
}

/**
 * The lines (0-based, ascending) that the changes touched, in the document after
 * them (`side` "new": those `oldLineIndexes` gives -1) or before them ("old").
 */
export function touchedLines(changes: ChangeSet, doc: Text, side: "old" | "new"): number[] {
  const touched: number[] = [];
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const first = doc.lineAt(side === "old" ? fromA : fromB).number - 1;
    const last = doc.lineAt(side === "old" ? toA : toB).number - 1;
    const after = touched.length > 0 ? touched[touched.length - 1] + 1 : 0;
    for (let i = Math.max(first, after); i <= last; i++) touched.push(i);
  });
  return touched;
}

/**
 * The keys of the new document's lines: an untouched line keeps its old line's
 * key, every line in `fresh` (the touched ones at least) gets `key(index)`.
 */
export function mappedKeys<K>(
  oldKeys: readonly K[],
  map: Int32Array,
  fresh: readonly number[],
  key: (index: number) => K,
): K[] {
  // Typing inside lines leaves every line where it was: one whole-array copy then. Otherwise
  // item by item, not by a many-argument `concat`, which WebKit's engine takes item by item on
  // a slow path (milliseconds for a long note).
  let inPlace = map.length === oldKeys.length;
  for (let i = 0; inPlace && i < map.length; i++) inPlace = map[i] < 0 || map[i] === i;
  let keys: K[];
  if (inPlace) {
    keys = oldKeys.slice();
  } else {
    keys = [];
    for (let i = 0; i < map.length; i++) keys.push(map[i] < 0 ? (undefined as K) : oldKeys[map[i]]);
  }
  for (const i of fresh) keys[i] = key(i);
  return keys;
}

/**
 * `set` mapped through `changes` (whose line mapping `oldLineIndexes` gave) with the decorations of every line whose key
 * differs from its old line's key (and of every touched line) built again by
 * `build`; null when so many lines changed that the caller should build all.
 * Keys are compared by identity.
 */
export function updateChangedLines<K>(
  set: DecorationSet,
  changes: ChangeSet,
  newDoc: Text,
  map: Int32Array,
  oldKeys: readonly K[],
  newKeys: readonly K[],
  build: (index: number, lineFrom: number) => Range<Decoration>[],
): DecorationSet | null {
  const changed: number[] = [];
  for (let i = 0; i < newKeys.length; i++) {
    const old = map[i];
    if (old < 0 || oldKeys[old] !== newKeys[i]) {
      if (changed.length === MAX_LINE_UPDATES) return null;
      changed.push(i);
    }
  }
  return updateLines(set, changes, newDoc, changed, build);
}

/**
 * `set` mapped through `changes` with the decorations of the lines `changed`
 * (0-based, ascending, the touched ones among them) built again by `build`;
 * null when so many lines changed that the caller should build all.
 */
export function updateLines(
  set: DecorationSet,
  changes: ChangeSet,
  newDoc: Text,
  changed: readonly number[],
  build: (index: number, lineFrom: number) => Range<Decoration>[],
): DecorationSet | null {
  if (changed.length > MAX_LINE_UPDATES) return null;
  let result = set.map(changes);
  // One update per run of adjacent lines, so chunks between runs are reused.
  for (let start = 0; start < changed.length;) {
    let end = start;
    while (end + 1 < changed.length && changed[end + 1] === changed[end] + 1) end++;
    const filterFrom = newDoc.line(changed[start] + 1).from;
    const filterTo = newDoc.line(changed[end] + 1).to;
    const add: Range<Decoration>[] = [];
    for (let i = changed[start]; i <= end - start + changed[start]; i++) add.push(...build(i, newDoc.line(i + 1).from));
    result = result.update({
      add,
      sort: true,
      filterFrom,
      filterTo,
      filter: (from, to) => from < filterFrom || to > filterTo,
    });
    start = end + 1;
  }
  return result;
}

/**
 * The token that says which value's per-line list is right. Typing changes a long note's
 * list in place for the next value instead of copying it; from then on the earlier value no
 * longer owns the list, and a second edit made from it reads its lines afresh.
 */
export type ListOwner<T> = { current: T | null };

type Owning<T> = { owner: ListOwner<T> };

/** `value`, now the owner of its list. */
export function owning<T extends Owning<T>>(value: T): T {
  value.owner.current = value;
  return value;
}

/** Whether `value` may still change its list in place. */
export const ownsList = <T extends Owning<T>>(value: T): boolean => value.owner.current === value;

/** Gives up `value`'s list for the value made next; returns the token to hand it. */
export function handOver<T extends Owning<T>>(value: T): ListOwner<T> {
  value.owner.current = null;
  return value.owner;
}
