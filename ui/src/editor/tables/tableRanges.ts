/** Where the note's tables are, and entering a table's grid from the note. */
import { EditorSelection, type EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { evaluationField } from "../calcState";
import { ENTER_TABLE_EVENT, type EnterTableDetail } from "./TableEditor";

/** One table block's stretch of the document, without the line break after it. */
export interface TableRange {
  readonly from: number;
  readonly to: number;
}

// The ranges belong to one evaluation, which belongs to one document.
const rangesByEvaluation = new WeakMap<object, readonly TableRange[]>();

/** The table blocks of the state's evaluation as document ranges, in document order. */
export function tableRanges(state: EditorState): readonly TableRange[] {
  const evaluation = state.field(evaluationField);
  let ranges = rangesByEvaluation.get(evaluation);
  if (!ranges) {
    ranges = evaluation.tables.map((block) => ({
      from: state.doc.line(block.fromLine + 1).from,
      to: state.doc.line(block.toLine + 1).to,
    }));
    rangesByEvaluation.set(evaluation, ranges);
  }
  return ranges;
}

/** The table range that starts at `pos`, if any. */
export function tableRangeAt(state: EditorState, pos: number): TableRange | undefined {
  return tableRanges(state).find((range) => range.from === pos);
}

/**
 * Gives the grid of the table at `range` the focus at its first or last data
 * row and puts the note's cursor at the table's end. False when the grid is
 * not in the page.
 */
export function enterTable(view: EditorView, range: TableRange, row: EnterTableDetail): boolean {
  let grid: Element | null = null;
  for (const block of view.contentDOM.querySelectorAll(".cm-table-block")) {
    let pos: number;
    try {
      pos = view.posAtDOM(block);
    } catch {
      continue;
    }
    if (pos === range.from) {
      grid = block.querySelector(".table-block");
      break;
    }
  }
  if (!grid) return false;
  grid.dispatchEvent(new CustomEvent(ENTER_TABLE_EVENT, { detail: row }));
  view.dispatch({ selection: EditorSelection.cursor(range.to) });
  return true;
}
