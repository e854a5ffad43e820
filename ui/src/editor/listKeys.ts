/**
 * The list keys: Enter and Backspace on an empty or just-started item move it
 * one level out, Backspace at a continuation line's text joins it to the line
 * above, Shift-Enter breaks a line under the item's content, and every change
 * renumbers the numbered lists it touches in the same transaction.
 */
import { EditorState, Prec, type ChangeSpec, type Extension, type Text } from "@codemirror/state";
import { keymap, type Command, type EditorView } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { parseListItem } from "../tables";
import { treeUpTo } from "./formatSpans";
import { continuationIndent, outdentListItem, renumberLists, softBreakText, type LineGetter } from "./listText";

function linesOf(doc: Text): LineGetter {
  return (index) => doc.line(index + 1).text;
}

/** The one empty cursor of an editable view, or null. */
function soleCursor(view: EditorView): number | null {
  const { ranges } = view.state.selection;
  if (view.state.readOnly || ranges.length !== 1 || !ranges[0].empty) return null;
  return ranges[0].head;
}

function outdent(view: EditorView, cursor: number, userEvent: string): boolean {
  const { doc } = view.state;
  const line = doc.lineAt(cursor);
  const change = outdentListItem(linesOf(doc), line.number - 1);
  if (!change) return false;
  const changes = view.state.changes({ from: line.from + change.from, to: line.from + change.to, insert: change.text });
  view.dispatch({ changes, selection: { anchor: changes.mapPos(cursor, 1) }, userEvent, scrollIntoView: true });
  return true;
}

const emptyQuoteLine = /^\s*>\s*$/;

/** The line above `lineNumber` ends in a paragraph inside a quote. */
function followsQuotedText(state: EditorState, lineNumber: number): boolean {
  if (lineNumber < 2) return false;
  const above = state.doc.line(lineNumber - 1);
  let paragraph = false;
  for (let node: SyntaxNode | null = treeUpTo(state, above.to).resolveInner(above.to, -1); node; node = node.parent) {
    if (node.name === "Paragraph") paragraph = true;
    else if (node.name === "Blockquote") return paragraph;
  }
  return false;
}

/** Enter or Backspace on a list item that has nothing (Enter) or the cursor right at its text (Backspace). */
export function listEnterBackspace(key: "Enter" | "Backspace"): Command {
  return (view) => {
    const cursor = soleCursor(view);
    if (cursor === null) return false;
    const line = view.state.doc.lineAt(cursor);
    if (key === "Enter" && emptyQuoteLine.test(line.text)) {
      if (followsQuotedText(view.state, line.number)) {
        // Text typed right under the quote's text would be read as more of
        // it: the emptied line stays as a blank line and the cursor goes on.
        view.dispatch({
          changes: { from: line.from, to: line.to, insert: "\n" },
          selection: { anchor: line.from + 1 },
          userEvent: "input",
          scrollIntoView: true,
        });
        return true;
      }
      view.dispatch({ changes: { from: line.from, to: line.to }, userEvent: "delete", scrollIntoView: true });
      return true;
    }
    const item = parseListItem(line.text);
    if (!item) return false;
    if (key === "Enter" ? line.text.slice(item.textStart).trim() !== "" : cursor !== line.from + item.textStart)
      return false;
    return outdent(view, cursor, key === "Enter" ? "input" : "delete.backward");
  };
}

/** Backspace at the text of a continuation line joins it to the line above. */
export const joinContinuationLine: Command = (view) => {
  const cursor = soleCursor(view);
  if (cursor === null) return false;
  const { doc } = view.state;
  const line = doc.lineAt(cursor);
  const indent = continuationIndent(linesOf(doc), line.number - 1);
  if (indent === undefined || cursor !== line.from + indent) return false;
  view.dispatch({ changes: { from: line.from - 1, to: cursor }, userEvent: "delete.backward", scrollIntoView: true });
  return true;
};

/** Shift-Enter in a list: a new line without a marker, under the item's content. */
export const listSoftBreak: Command = (view) => {
  const { state } = view;
  if (state.readOnly || state.selection.ranges.length !== 1) return false;
  const range = state.selection.main;
  const text = softBreakText(linesOf(state.doc), state.doc.lineAt(range.head).number - 1);
  if (text === undefined) return false;
  view.dispatch(state.replaceSelection(text), { userEvent: "input", scrollIntoView: true });
  return true;
};

/**
 * Renumbers the lists around every changed line. Undo and redo bring back the
 * old numbers as they were, so they are left alone.
 */
export const listRenumbering = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.isUserEvent("undo") || tr.isUserEvent("redo")) return tr;
  const doc = tr.newDoc;
  let first = Infinity;
  let last = -1;
  tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    first = Math.min(first, doc.lineAt(fromB).number - 1);
    last = Math.max(last, doc.lineAt(toB).number - 1);
  });
  const rewrites = renumberLists(linesOf(doc), doc.lines, first, last);
  if (rewrites.length === 0) return tr;
  const changes: ChangeSpec[] = rewrites.map((r) => {
    const from = doc.line(r.line + 1).from;
    return { from: from + r.from, to: from + r.to, insert: r.text };
  });
  return [tr, { changes, sequential: true }];
});

export const listKeys: Extension = [
  Prec.highest(
    keymap.of([
      { key: "Backspace", run: joinContinuationLine },
      { key: "Backspace", run: listEnterBackspace("Backspace") },
      { key: "Enter", run: listEnterBackspace("Enter") },
    ]),
  ),
  Prec.high(keymap.of([{ key: "Shift-Enter", run: listSoftBreak }])),
  listRenumbering,
];
