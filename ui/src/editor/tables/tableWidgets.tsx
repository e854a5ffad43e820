/**
 * Tables of a note shown as live grids: every table block of the evaluation
 * becomes one block widget (and one atomic range), the grid's changes go back
 * into the note as single "table" transactions, and keys and typing next to a
 * table go into it or onto lines of their own.
 */
import { redo, undo } from "@codemirror/commands";
import {
  EditorSelection,
  EditorState,
  StateField,
  type Extension,
  type Transaction,
  type TransactionSpec,
} from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { createRoot, type Root } from "react-dom/client";
import type { CalcEnv } from "../../calc/types";
import { defaultTableSize, type TableSize } from "../../tables/model";
import { tableInsertion } from "../../tables/insertion";
import { tableTextChange } from "../../tables/textChange";
import { calcEnvField, docText, evaluationField } from "../calcState";
import { tableKeys } from "./tableKeys";
import { TableEditor, type EmbeddedTable } from "./TableEditor";
import { enterTable, tableRangeAt, tableRanges, type TableRange } from "./tableRanges";

export { enterTable, tableRangeAt, tableRanges, type TableRange } from "./tableRanges";

// The React root of each live grid, by the widget's outer element.
const gridRoots = new WeakMap<HTMLElement, Root>();

/** The table range a grid's element stands for now, or none when it cannot be found. */
function locate(view: EditorView, dom: HTMLElement): TableRange | undefined {
  let pos: number;
  try {
    pos = view.posAtDOM(dom);
  } catch {
    return undefined;
  }
  return tableRangeAt(view.state, view.state.doc.lineAt(pos).from);
}

function writeBack(view: EditorView, dom: HTMLElement, text: string): void {
  const range = locate(view, dom);
  if (!range) return;
  const change = tableTextChange(view.state.doc.sliceString(range.from, range.to), text);
  if (!change) return;
  view.dispatch({
    changes: { from: range.from + change.from, to: range.from + change.to, insert: change.insert },
    selection: EditorSelection.cursor(range.from + text.length),
    userEvent: "table",
  });
}

function leave(view: EditorView, dom: HTMLElement, direction: "up" | "down"): void {
  const range = locate(view, dom);
  if (!range) return;
  const { doc } = view.state;
  if (direction === "up") {
    if (range.from > 0) view.dispatch({ selection: EditorSelection.cursor(range.from - 1), scrollIntoView: true });
    else
      view.dispatch({
        changes: { from: 0, insert: "\n" },
        selection: EditorSelection.cursor(0),
        scrollIntoView: true,
        userEvent: "table",
      });
  } else if (range.to < doc.length) {
    view.dispatch({ selection: EditorSelection.cursor(range.to + 1), scrollIntoView: true });
  } else {
    view.dispatch({
      changes: { from: range.to, insert: "\n" },
      selection: EditorSelection.cursor(range.to + 1),
      scrollIntoView: true,
      userEvent: "table",
    });
  }
  view.focus();
}

function removeTable(view: EditorView, dom: HTMLElement): void {
  const range = locate(view, dom);
  if (!range) return;
  const length = view.state.doc.length;
  const from = range.to < length || range.from === 0 ? range.from : range.from - 1;
  const to = range.to < length ? range.to + 1 : range.to;
  view.dispatch({
    changes: { from, to },
    selection: EditorSelection.cursor(from),
    scrollIntoView: true,
    userEvent: "delete.table",
  });
  view.focus();
}

/** A table block shown as its grid. Equal for the same text and the same environment object. */
export class TableWidget extends WidgetType {
  constructor(
    readonly text: string,
    readonly env: CalcEnv,
  ) {
    super();
  }

  eq(other: TableWidget): boolean {
    return other.text === this.text && other.env === this.env;
  }

  toDOM(view: EditorView): HTMLElement {
    const dom = document.createElement("div");
    dom.className = "cm-table-block";
    const root = createRoot(dom);
    gridRoots.set(dom, root);
    this.render(root, dom, view);
    return dom;
  }

  updateDOM(dom: HTMLElement, view: EditorView): boolean {
    const root = gridRoots.get(dom);
    if (!root) return false;
    this.render(root, dom, view);
    return true;
  }

  destroy(dom: HTMLElement): void {
    const root = gridRoots.get(dom);
    gridRoots.delete(dom);
    // Unmounting at once could run inside the grid's own event handler or
    // React render (a grid that deletes its table); later is always safe.
    if (root) setTimeout(() => root.unmount(), 0);
  }

  ignoreEvent(): boolean {
    return true;
  }

  get estimatedHeight(): number {
    let lines = 1;
    for (let i = this.text.indexOf("\n"); i >= 0; i = this.text.indexOf("\n", i + 1)) lines++;
    return 32 * (lines + 1);
  }

  private render(root: Root, dom: HTMLElement, view: EditorView): void {
    const embedded: EmbeddedTable = {
      undo: () => void undo(view),
      redo: () => void redo(view),
      leave: (direction) => leave(view, dom, direction),
      remove: () => removeTable(view, dom),
    };
    root.render(
      <TableEditor
        initialText={this.text}
        env={this.env}
        onChange={(text) => writeBack(view, dom, text)}
        embedded={embedded}
      />,
    );
  }
}

function buildWidgets(state: EditorState): DecorationSet {
  const env = state.field(calcEnvField);
  const ranges = tableRanges(state);
  if (ranges.length === 0) return Decoration.none;
  return Decoration.set(
    ranges.map((range) =>
      Decoration.replace({
        widget: new TableWidget(state.doc.sliceString(range.from, range.to), env),
        block: true,
      }).range(range.from, range.to),
    ),
  );
}

const tableWidgetField = StateField.define<DecorationSet>({
  create: buildWidgets,
  update(widgets, tr) {
    const changed =
      tr.state.field(evaluationField) !== tr.startState.field(evaluationField) ||
      tr.state.field(calcEnvField) !== tr.startState.field(calcEnvField);
    return changed ? buildWidgets(tr.state) : widgets;
  },
  provide: (field) => [
    EditorView.decorations.from(field),
    EditorView.atomicRanges.of((view) => view.state.field(field)),
  ],
});

// A new grid is rendered by React shortly after its element exists; focusing
// it waits for frames until it is there, and gives up after these.
const ENTER_FRAMES = 10;

/** Puts a new empty table in place of the selection and focuses its first cell. */
export function insertTable(view: EditorView, size: TableSize = defaultTableSize): boolean {
  const { from, to } = view.state.selection.main;
  const change = tableInsertion(docText(view.state.doc), from, to, size);
  view.dispatch({
    changes: { from: change.from, to: change.to, insert: change.insert },
    selection: EditorSelection.cursor(change.cursor),
    scrollIntoView: true,
    userEvent: "table.insert",
  });
  const range = tableRanges(view.state).find((r) => r.from >= change.from && r.to < change.cursor);
  if (range) {
    let frames = 0;
    const tryEnter = () => {
      const current = tableRangeAt(view.state, range.from);
      if (!current || enterTable(view, current, "first") || ++frames >= ENTER_FRAMES) return;
      requestAnimationFrame(tryEnter);
    };
    requestAnimationFrame(tryEnter);
  }
  return true;
}

/**
 * Text typed or pasted right at a table's start or end goes onto a line of its
 * own above or below the table, never into the table's lines.
 */
export function tableInputFilter(tr: Transaction): TransactionSpec {
  if (!tr.docChanged || !tr.isUserEvent("input")) return tr;
  let count = 0;
  let at = -1;
  let text = "";
  let deletes = false;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    count++;
    at = fromA;
    deletes = toA > fromA;
    text = inserted.toString();
  });
  if (count !== 1 || deletes || text === "") return tr;
  const range = tableRanges(tr.startState).find((r) => r.from === at || r.to === at);
  if (!range) return tr;
  if (range.from === at) {
    return {
      changes: { from: at, insert: text + "\n" },
      selection: EditorSelection.cursor(at + text.length),
      scrollIntoView: true,
      userEvent: "input",
    };
  }
  return {
    changes: { from: at, insert: "\n" + text },
    selection: EditorSelection.cursor(at + 1 + text.length),
    scrollIntoView: true,
    userEvent: "input",
  };
}

/** Tables as grids: the widget field, the table keys and the input filter, in that order. */
export const tableWidgets: Extension = [
  tableWidgetField,
  tableKeys,
  EditorState.transactionFilter.of(tableInputFilter),
];
