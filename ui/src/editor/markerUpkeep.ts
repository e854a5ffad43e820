/**
 * Keeps every line-id marker whole, hidden and at the end of its line while
 * the user types, joins and splits lines: at most one marker per line.
 */
import {
  ChangeSet,
  EditorSelection,
  EditorState,
  findClusterBreak,
  type ChangeSpec,
  type Text,
  type Transaction,
  type TransactionSpec,
} from "@codemirror/state";
import { lineMarker, markerOffset } from "../calc";
import { findTables } from "../tables/find";
import { touchedLines } from "./lineUpdates";

const ANY_MARKER = /\s*<!--#(\d+)( var)?-->/g;

type SingleChange = { from: number; to: number; text: string };

function singleChange(changes: ChangeSet): SingleChange | null {
  let found: SingleChange | null = null;
  let count = 0;
  changes.iterChanges((from, to, _fromB, _toB, inserted) => {
    count++;
    found = { from, to, text: inserted.toString() };
  });
  return count === 1 ? found : null;
}

function userEventOf(tr: Transaction): "delete" | "delete.forward" | "input" | null {
  if (tr.isUserEvent("delete.forward")) return "delete.forward";
  if (tr.isUserEvent("delete")) return "delete";
  if (tr.isUserEvent("input")) return "input";
  return null;
}

/** Rule 1: a deletion of exactly the hidden marker becomes what the user meant. */
function deleteHiddenMarker(tr: Transaction, change: SingleChange, forward: boolean): TransactionSpec | null {
  if (change.text !== "") return null;
  const doc = tr.startState.doc;
  const line = doc.lineAt(change.from);
  const offset = markerOffset(line.text);
  if (offset === null || change.from !== line.from + offset || change.to !== line.to) return null;
  const start = line.from + offset;
  if (forward) {
    if (line.number === doc.lines) return {};
    const next = doc.line(line.number + 1);
    // The joined line keeps this line's id, as a Backspace join keeps the
    // upper line's; the lower line's marker goes, so one marker remains.
    const nextOffset = markerOffset(next.text);
    const nextEnd = nextOffset === null ? next.to : next.from + nextOffset;
    return {
      changes: [
        { from: start, to: next.from },
        { from: nextEnd, to: next.to, insert: line.text.slice(offset) },
      ],
      selection: EditorSelection.cursor(start),
      userEvent: "delete.forward",
    };
  }
  if (offset === 0) return {};
  const before = line.from + findClusterBreak(line.text, offset, false);
  return {
    changes: { from: before, to: start },
    selection: EditorSelection.cursor(before),
    userEvent: "delete.backward",
  };
}

/**
 * Rule 2: a line break typed into a marked line's end goes after the marker.
 * Text selected in front of the marker is replaced, as the break would have
 * replaced it anywhere else.
 */
function breakAfterMarker(tr: Transaction, change: SingleChange): TransactionSpec | null {
  if (!change.text.startsWith("\n")) return null;
  const line = tr.startState.doc.lineAt(change.to);
  const offset = markerOffset(line.text);
  if (offset === null || change.to < line.from + offset) return null;
  const markerStart = line.from + offset;
  const removed = change.from < markerStart ? markerStart - change.from : 0;
  const changes: ChangeSpec[] = [{ from: line.to, insert: change.text }];
  if (removed > 0) changes.unshift({ from: change.from, to: markerStart });
  return {
    changes,
    selection: EditorSelection.cursor(line.to - removed + change.text.length),
    scrollIntoView: true,
    userEvent: "input",
  };
}

const ROW_LINE = /^\s*\|/;

/**
 * Whether line `n` is a row of a table block. Table rows carry no line ids:
 * a marker-shaped text there is a cell's own text, and moving it to the line's
 * end would take it out of its cell. Only the run of row lines around the
 * line (and a settings line above it) is read; `known` keeps the answers for
 * the whole run.
 */
function isTableRow(doc: Text, n: number, known: Map<number, boolean>): boolean {
  const seen = known.get(n);
  if (seen !== undefined) return seen;
  if (!ROW_LINE.test(doc.line(n).text)) return false;
  let first = n;
  while (first > 1 && ROW_LINE.test(doc.line(first - 1).text)) first--;
  let last = n;
  while (last < doc.lines && ROW_LINE.test(doc.line(last + 1).text)) last++;
  const start = first > 1 ? first - 1 : first;
  const lines: string[] = [];
  for (let k = start; k <= last; k++) lines.push(doc.line(k).text);
  for (let k = first; k <= last; k++) known.set(k, false);
  for (const block of findTables(lines)) {
    for (let k = block.fromLine; k <= block.toLine; k++) known.set(start + k, true);
  }
  return known.get(n) ?? false;
}

/** Rule 3: on every touched line, one marker, at its end, in its written form. */
export function normalizeMarkers(doc: Text, lineNumbers: Iterable<number>): ChangeSpec[] {
  const changes: ChangeSpec[] = [];
  const tableRows = new Map<number, boolean>();
  for (const n of lineNumbers) {
    const line = doc.line(n);
    if (!line.text.includes("<!--#")) continue;
    if (isTableRow(doc, n, tableRows)) continue;
    const found = [...line.text.matchAll(ANY_MARKER)];
    if (found.length === 0) continue;
    if (found.length === 1 && found[0].index + found[0][0].length === line.text.length) continue;
    for (const m of found) changes.push({ from: line.from + m.index, to: line.from + m.index + m[0].length });
    changes.push({ from: line.to, insert: lineMarker(Number(found[0][1]), found[0][2] !== undefined) });
  }
  return changes;
}

/**
 * Rule 4: an empty selection range never rests inside the hidden marker. A
 * cursor that was at the end of the visible text and stepped over the marker
 * (Right) goes on to the next line instead of bouncing back, when `before` (the
 * selection before a cursor move) says so.
 */
function keepCursorsVisible(doc: Text, selection: EditorSelection, before?: EditorSelection): EditorSelection | null {
  let moved = false;
  const ranges = selection.ranges.map((range, i) => {
    if (!range.empty) return range;
    const line = doc.lineAt(range.head);
    const offset = markerOffset(line.text);
    if (offset === null || range.head <= line.from + offset) return range;
    moved = true;
    const old = before?.ranges[i];
    const steppedOver = old?.empty && old.head === line.from + offset && range.head === line.to;
    if (steppedOver && line.to < doc.length) return EditorSelection.cursor(line.to + 1);
    return EditorSelection.cursor(line.from + offset);
  });
  return moved ? EditorSelection.create(ranges, selection.mainIndex) : null;
}

export function upkeepMarkers(tr: Transaction): TransactionSpec | readonly TransactionSpec[] {
  if (!tr.docChanged) {
    if (!tr.selection) return tr;
    const selection = keepCursorsVisible(tr.newDoc, tr.newSelection, tr.startState.selection);
    return selection ? [tr, { selection, sequential: true }] : tr;
  }
  const event = userEventOf(tr);
  const change = event ? singleChange(tr.changes) : null;
  if (change) {
    const replaced =
      event === "input" ? breakAfterMarker(tr, change) : deleteHiddenMarker(tr, change, event === "delete.forward");
    if (replaced) return replaced;
  }
  // Built on the new document directly: asking for `tr.state` here would
  // evaluate the whole note once more only to throw the result away.
  const normalization = ChangeSet.of(
    normalizeMarkers(
      tr.newDoc,
      touchedLines(tr.changes, tr.newDoc, "new").map((i) => i + 1),
    ),
    tr.newDoc.length,
  );
  const doc = normalization.empty ? tr.newDoc : normalization.apply(tr.newDoc);
  const selection = keepCursorsVisible(doc, tr.newSelection.map(normalization));
  if (normalization.empty && !selection) return tr;
  return [tr, { changes: normalization, selection: selection ?? undefined, sequential: true }];
}

export const markerUpkeep = EditorState.transactionFilter.of(upkeepMarkers);
