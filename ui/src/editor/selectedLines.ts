import type { EditorState } from "@codemirror/state";

/**
 * The sorted, distinct 0-based indexes of the lines the selection covers. A
 * range that ends exactly at the start of a line below its first line does not
 * take that line; bare cursors count only when asked.
 */
export function selectedLines(state: EditorState, includeCursorLines: boolean): number[] {
  const lines = new Set<number>();
  for (const range of state.selection.ranges) {
    if (range.empty && !includeCursorLines) continue;
    const first = state.doc.lineAt(range.from);
    let last = state.doc.lineAt(range.to);
    if (!range.empty && last.number > first.number && range.to === last.from) last = state.doc.line(last.number - 1);
    for (let n = first.number; n <= last.number; n++) lines.add(n - 1);
  }
  return [...lines].sort((a, b) => a - b);
}
