/**
 * A pasted column of numbers ends up selected, so the status panel shows its
 * count, sum and average at once. The pasted text itself is never changed.
 */
import { EditorSelection, EditorState, type Transaction, type TransactionSpec } from "@codemirror/state";
import { isPlainNumber } from "../calc";
import { parseListItem } from "../tables";

// A short name and a colon in front of the number ("Rent: 500"); digits would
// make it part of the number, a colon an odd name.
const LEADING_LABEL = /^[^:\d]{1,40}:/;

/** Whether a line is a number, after an optional list prefix and an optional short label. */
export function isNumberLine(line: string): boolean {
  const item = parseListItem(line);
  const content = item ? line.slice(item.contentStart) : line;
  if (isPlainNumber(content)) return true;
  const label = LEADING_LABEL.exec(content);
  return label !== null && isPlainNumber(content.slice(label[0].length));
}

/** Whether a pasted text is a column of numbers: at least two non-blank lines, all numbers. */
export function isNumberColumn(text: string): boolean {
  const lines = text.split("\n").filter((line) => line.trim() !== "");
  return lines.length >= 2 && lines.every(isNumberLine);
}

export function selectPastedNumbers(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  if (!tr.docChanged || !tr.isUserEvent("input.paste")) return tr;
  let selection: EditorSelection | null = null;
  tr.changes.iterChanges((_fromA, _toA, fromB, toB, inserted) => {
    if (isNumberColumn(inserted.toString())) selection = EditorSelection.single(fromB, toB);
  });
  return selection ? [tr, { selection, sequential: true }] : tr;
}

export const numberPasteSelect = EditorState.transactionFilter.of(selectPastedNumbers);
