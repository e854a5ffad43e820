/**
 * The parts of the note that view plugins decorate: the drawn ranges, and the
 * lines of any selection end outside them. Hidden markers and widgets are also
 * the ranges the cursor steps over as units, so a cursor put far below the
 * drawn lines (without scrolling there) must find them on its own line too.
 */
import type { EditorSelection } from "@codemirror/state";
import type { EditorView, ViewUpdate } from "@codemirror/view";

export type DocRange = { from: number; to: number };

function inside(ranges: readonly DocRange[], pos: number): boolean {
  return ranges.some((range) => pos >= range.from && pos <= range.to);
}

/** Whether every end of the selection lies in `ranges`. */
function selectionCovered(ranges: readonly DocRange[], selection: EditorSelection): boolean {
  return selection.ranges.every((range) => inside(ranges, range.anchor) && inside(ranges, range.head));
}

/**
 * Whether decorations built for `ranges` no longer cover what they must after `update`: the
 * drawn ranges moved, or a selection end left them. Read the ranges again then.
 */
export function coverageChanged(update: ViewUpdate, ranges: readonly DocRange[]): boolean {
  return update.viewportChanged || (update.selectionSet && !selectionCovered(ranges, update.state.selection));
}

/** The view's drawn ranges with the selection's outside lines added, sorted and merged. */
export function rangesToDecorate(view: EditorView): DocRange[] {
  const { doc, selection } = view.state;
  const ranges: DocRange[] = view.visibleRanges.map(({ from, to }) => ({ from, to }));
  if (selectionCovered(ranges, selection)) return ranges;
  for (const range of selection.ranges)
    for (const pos of [range.anchor, range.head]) {
      if (inside(ranges, pos)) continue;
      const line = doc.lineAt(pos);
      ranges.push({ from: line.from, to: line.to });
    }
  ranges.sort((a, b) => a.from - b.from);
  const merged: DocRange[] = [];
  for (const range of ranges) {
    const last = merged.at(-1);
    if (last && range.from <= last.to + 1) last.to = Math.max(last.to, range.to);
    else merged.push({ ...range });
  }
  return merged;
}
