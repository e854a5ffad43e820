/**
 * Keys next to a table: arrows, Backspace and Delete that would step onto a
 * table enter its grid instead; Backspace and Delete next to it first remove
 * an empty line between the table and the cursor.
 */
import { completionStatus } from "@codemirror/autocomplete";
import { EditorSelection, Prec, type EditorState, type SelectionRange } from "@codemirror/state";
import { keymap, type EditorView } from "@codemirror/view";
import { enterTable, tableRanges, type TableRange } from "./tableRanges";

type Motion = (view: EditorView, cursor: SelectionRange) => number;

const lineDown: Motion = (view, cursor) => view.moveVertically(cursor, true).head;
const lineUp: Motion = (view, cursor) => view.moveVertically(cursor, false).head;
const charRight: Motion = (view, cursor) => view.moveByChar(cursor, true).head;
const charLeft: Motion = (view, cursor) => view.moveByChar(cursor, false).head;

/** The main cursor when the selection is one empty range (`single`) or its main range is empty. */
function emptyCursor(state: EditorState, single: boolean): SelectionRange | null {
  const main = state.selection.main;
  if (!main.empty) return null;
  if (single && state.selection.ranges.length > 1) return null;
  return main;
}

function arrowInto(forward: boolean, motion: Motion, declineWhileCompleting: boolean) {
  return (view: EditorView): boolean => {
    const cursor = emptyCursor(view.state, true);
    if (!cursor) return false;
    if (declineWhileCompleting && completionStatus(view.state) === "active") return false;
    const pos = cursor.head;
    const range = tableRanges(view.state).find((r: TableRange) =>
      forward
        ? pos === r.from || (pos < r.from && motion(view, cursor) >= r.from)
        : pos === r.to || (pos > r.to && motion(view, cursor) <= r.to),
    );
    return range !== undefined && enterTable(view, range, forward ? "first" : "last");
  };
}

function backspaceAfterTable(view: EditorView): boolean {
  const cursor = emptyCursor(view.state, false);
  if (!cursor) return false;
  const pos = cursor.head;
  const range = tableRanges(view.state).find((r) => pos === r.to || pos === r.to + 1);
  if (!range) return false;
  const { doc } = view.state;
  if (pos === range.to + 1) {
    const line = doc.lineAt(pos);
    if (line.length === 0 && line.number < doc.lines) {
      view.dispatch({
        changes: { from: pos, to: pos + 1 },
        selection: EditorSelection.cursor(pos),
        userEvent: "delete.backward",
      });
      return true;
    }
  }
  return enterTable(view, range, "last");
}

function deleteBeforeTable(view: EditorView): boolean {
  const cursor = emptyCursor(view.state, false);
  if (!cursor) return false;
  const pos = cursor.head;
  const range = tableRanges(view.state).find((r) => pos === r.from || pos === r.from - 1);
  if (!range) return false;
  if (pos === range.from - 1 && view.state.doc.lineAt(pos).length === 0) {
    view.dispatch({
      changes: { from: pos, to: pos + 1 },
      selection: EditorSelection.cursor(pos),
      userEvent: "delete.forward",
    });
    return true;
  }
  return enterTable(view, range, "first");
}

/** The table keys, at the highest precedence and before the note editor's other highest keys. */
export const tableKeys = Prec.highest(
  keymap.of([
    { key: "ArrowDown", run: arrowInto(true, lineDown, true) },
    { key: "ArrowUp", run: arrowInto(false, lineUp, true) },
    { key: "ArrowRight", run: arrowInto(true, charRight, false) },
    { key: "ArrowLeft", run: arrowInto(false, charLeft, false) },
    { key: "Backspace", run: backspaceAfterTable },
    { key: "Delete", run: deleteBeforeTable },
  ]),
);
