/**
 * Giving lines their ids, inserting references to them and making variables.
 * Line ids live only in the note text, in the marker at the end of a line.
 */
import { EditorSelection, type ChangeSpec, type EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { lineMarker, nextLineId, refToken } from "../calc";
import { evaluationField } from "./calcState";

export type LineIdEdit = { id: number; changes: ChangeSpec[] };

/**
 * The id that line `index` (0-based) has or gets, and the changes that give it
 * that id (none when it already has it in the asked form).
 */
export function ensureLineId(state: EditorState, index: number, asVariable = false): LineIdEdit {
  const evaluation = state.field(evaluationField);
  const calcLine = evaluation.lines[index];
  const line = state.doc.line(index + 1);
  if (calcLine.id !== null) {
    if (!asVariable || calcLine.isVar) return { id: calcLine.id, changes: [] };
    // The old marker and the white space around it give way to the variable form.
    return {
      id: calcLine.id,
      changes: [{ from: line.from + calcLine.body.length, to: line.to, insert: lineMarker(calcLine.id, true) }],
    };
  }
  const id = nextLineId(evaluation.lines);
  return { id, changes: [{ from: line.to, insert: lineMarker(id, asVariable) }] };
}

/** Inserts a reference to line `index` over the main selection; nothing from the line itself. */
export function insertReference(view: EditorView, index: number): void {
  const { state } = view;
  const main = state.selection.main;
  if (state.doc.lineAt(main.head).number - 1 === index) return;
  const { id, changes } = ensureLineId(state, index);
  const all = state.changes([...changes, { from: main.from, to: main.to, insert: refToken(id) }]);
  view.dispatch({
    changes: all,
    selection: EditorSelection.cursor(all.mapPos(main.to, 1)),
    userEvent: "input",
  });
  view.focus();
}

/** Whether line `index` may become a variable: a named value line that is not one yet. */
export function canMakeVariable(state: EditorState, index: number): boolean {
  const evaluation = state.field(evaluationField);
  const line = evaluation.lines[index];
  return line !== undefined && line.label !== null && !line.isVar && evaluation.results[index]?.kind === "value";
}

/** Makes line `index` a variable, without a user event and without moving the cursor. */
export function makeVariable(view: EditorView, index: number): void {
  if (!canMakeVariable(view.state, index)) return;
  const { changes } = ensureLineId(view.state, index, true);
  if (changes.length > 0) view.dispatch({ changes });
}

/** Tab at the end of a named value line's text makes it a variable; elsewhere Tab goes on. */
export function makeVariableOnTab(view: EditorView): boolean {
  const { state } = view;
  const main = state.selection.main;
  if (!main.empty) return false;
  const line = state.doc.lineAt(main.head);
  const index = line.number - 1;
  if (!canMakeVariable(state, index)) return false;
  const visibleEnd = line.from + state.field(evaluationField).lines[index].body.trimEnd().length;
  if (main.head < visibleEnd) return false;
  makeVariable(view, index);
  return true;
}
