/**
 * The two small pieces of state the format commands keep: empty marker pairs
 * a command put at a bare cursor (removed again when the cursor leaves them
 * with nothing typed inside), and the place where the user stepped out of
 * the end of a span with its format key or by typing its closing marker.
 */
import {
  EditorState,
  MapMode,
  StateEffect,
  StateField,
  type ChangeDesc,
  type Text,
  type TransactionSpec,
} from "@codemirror/state";

export type PendingPair = {
  openFrom: number;
  openTo: number;
  closeFrom: number;
  closeTo: number;
  open: string;
  close: string;
};

export const addPendingPair = StateEffect.define<PendingPair>();

function mapPair(pair: PendingPair, changes: ChangeDesc): PendingPair {
  // Each marker's start sticks to the text after it and its end to the text
  // before it, so text typed between the markers lies between them.
  return {
    ...pair,
    openFrom: changes.mapPos(pair.openFrom, 1),
    openTo: changes.mapPos(pair.openTo, -1),
    closeFrom: changes.mapPos(pair.closeFrom, 1),
    closeTo: changes.mapPos(pair.closeTo, -1),
  };
}

function isValid(pair: PendingPair, doc: Text): boolean {
  return (
    pair.openTo <= pair.closeFrom &&
    doc.sliceString(pair.openFrom, pair.openTo) === pair.open &&
    doc.sliceString(pair.closeFrom, pair.closeTo) === pair.close
  );
}

/** Nothing but other pending pairs, back to back, lies between the pair's markers. */
function isEmpty(pair: PendingPair, all: readonly PendingPair[]): boolean {
  let pos = pair.openTo;
  while (pos < pair.closeFrom) {
    const next = all.find((p) => p !== pair && p.openFrom === pos && p.closeTo <= pair.closeFrom);
    if (!next) return false;
    pos = next.closeTo;
  }
  return pos === pair.closeFrom;
}

function keepPending(pairs: readonly PendingPair[], doc: Text): PendingPair[] {
  const valid = pairs.filter((p) => isValid(p, doc));
  return valid.filter((p) => isEmpty(p, valid));
}

export const pendingPairs = StateField.define<readonly PendingPair[]>({
  create: () => [],
  update(pairs, tr) {
    const added = tr.effects.filter((e) => e.is(addPendingPair)).map((e) => e.value as PendingPair);
    if (!tr.docChanged && added.length === 0) return pairs;
    if (pairs.length === 0 && added.length === 0) return pairs;
    const mapped = tr.docChanged ? pairs.map((p) => mapPair(p, tr.changes)) : [...pairs];
    return keepPending([...mapped, ...added], tr.newDoc);
  },
});

/**
 * Deletes the outermost pending pairs that the new cursor no longer lies
 * between, in the same transaction.
 */
export const pendingPairCleanup = EditorState.transactionFilter.of((tr) => {
  const before = tr.startState.field(pendingPairs, false);
  if (!before || before.length === 0) return tr;
  const added = tr.effects.filter((e) => e.is(addPendingPair)).map((e) => e.value as PendingPair);
  const mapped = tr.docChanged ? before.map((p) => mapPair(p, tr.changes)) : before;
  const all = keepPending([...mapped, ...added], tr.newDoc);
  const cursor = tr.newSelection.main.head;
  const left = all.filter((p) => mapped.includes(p) && (cursor < p.openTo || cursor > p.closeFrom));
  const outermost = left.filter(
    (p) => !left.some((q) => q !== p && q.openFrom <= p.openFrom && p.closeTo <= q.closeTo),
  );
  if (outermost.length === 0) return tr;
  const spec: TransactionSpec = {
    changes: outermost.map((p) => ({ from: p.openFrom, to: p.closeTo })),
    sequential: true,
  };
  return [tr, spec];
});

// --- span exit -------------------------------------------------------------------

export const setSpanExit = StateEffect.define<number>();

/** Where the user stepped out of the end of a span, while the cursor stays right after it. */
export const spanExit = StateField.define<number | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setSpanExit)) return e.value;
    if (value === null) return null;
    const pos = tr.changes.mapPos(value, -1, MapMode.TrackDel);
    if (pos === null) return null;
    const head = tr.state.selection.main.head;
    const line = tr.state.doc.lineAt(pos);
    if (head < pos || head > line.to) return null;
    return /^[ \t]*$/.test(tr.state.doc.sliceString(pos, head)) ? pos : null;
  },
});

// --- typed run -------------------------------------------------------------------

export type TypedRun = { from: number; to: number };

/**
 * The text the user has typed without a break, ending at the cursor: a
 * closing marker typed there ends its span, as the format key would. Any
 * other move of the cursor ends the run.
 */
export const typedRun = StateField.define<TypedRun | null>({
  create: () => null,
  update(run, tr) {
    if (!tr.isUserEvent("input.type")) {
      if (tr.selection) return null;
      if (!run || !tr.docChanged) return run;
      const from = tr.changes.mapPos(run.from, 1);
      const to = tr.changes.mapPos(run.to, -1);
      return from < to ? { from, to } : null;
    }
    const sel = tr.newSelection;
    if (sel.ranges.length !== 1 || !sel.main.empty) return null;
    const head = sel.main.head;
    let typed: { fromA: number; toA: number; fromB: number } | null = null;
    tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
      if (inserted.length > 0 && fromB < head && head <= toB) typed = { fromA, toA, fromB };
    });
    if (!typed) return tr.docChanged ? null : run;
    const { fromA, toA, fromB } = typed as { fromA: number; toA: number; fromB: number };
    const joins = run !== null && run.from <= fromA && toA === run.to;
    return { from: joins ? Math.min(fromB, tr.changes.mapPos(run!.from, -1)) : fromB, to: head };
  },
});

/**
 * Typing at the end of `span` does not continue it: the user stepped out of
 * it with its format key, or has just typed its closing marker.
 */
export function spanEnded(state: EditorState, span: { to: number }): boolean {
  if (span.to === (state.field(spanExit, false) ?? null)) return true;
  const run = state.field(typedRun, false);
  return !!run && run.from < span.to && span.to <= run.to;
}
