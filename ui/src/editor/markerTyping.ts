/**
 * Typing and deleting around hidden markers. The preview hides the Markdown
 * markers, so the user edits what looks like rich text; these pieces keep
 * the markers well formed: Enter closes and reopens spans, typing after a
 * span continues it, Backspace and Delete step over markers, a cut span gets
 * its markers back, and the cursor never rests inside a line's prefix. None
 * of it applies on a calculation line, which is code.
 */
import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { insertNewlineAndIndent, isolateHistory } from "@codemirror/commands";
import { deleteMarkupBackward, insertNewlineContinueMarkup } from "@codemirror/lang-markdown";
import {
  ChangeSet,
  EditorSelection,
  EditorState,
  findClusterBreak,
  Prec,
  type Extension,
  type Line,
  type Text,
  type Transaction,
  type TransactionSpec,
} from "@codemirror/state";
import { EditorView, keymap, type Command } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { uiLanguage } from "../model/settings";
import {
  allFormatSpans,
  isCalculationLineAt,
  spansEndingAt,
  treeUpTo,
  type FormatId,
  type FormatSpan,
} from "./formatSpans";
import { spanEnded, spanExit, typedRun } from "./formatState";
import { linePrefixLength, linePrefixPattern, type Range } from "./formatText";

const oneCursor = (state: EditorState) => state.selection.ranges.length === 1 && state.selection.main.empty;

const prefixEnd = (line: Line) => line.from + linePrefixLength(line.text);

// --- Enter ------------------------------------------------------------------------------

/** Runs a command on a state that is not the view's and gives back its transaction. */
function runOn(state: EditorState, command: Command): Transaction | null {
  let result: Transaction | null = null;
  const target = { state, dispatch: (tr: Transaction) => (result = tr) };
  return command(target as unknown as EditorView) ? result : null;
}

/**
 * Enter at the visible start of a heading or list item: the line keeps its
 * kind. A heading gets an empty line above it, a list item an empty item of
 * its kind above it; the cursor stays before the line's text.
 */
function enterAtPrefixEnd(state: EditorState, cursor: number): TransactionSpec | null {
  const line = state.doc.lineAt(cursor);
  const length = linePrefixLength(line.text);
  if (length === 0 || cursor !== line.from + length || cursor === line.to) return null;
  const m = linePrefixPattern.exec(line.text)!;
  const own = m[2];
  if (own.startsWith("#")) {
    return { changes: { from: line.from, insert: "\n" }, selection: { anchor: cursor + 1 } };
  }
  const number = /^(\d+)([.)])/.exec(own);
  const emptyItem = m[1] + own.replace(/\[[xX]\]/, "[ ]").replace(/[ \t]+$/, " ");
  const changes: { from: number; to?: number; insert: string }[] = [{ from: line.from, insert: emptyItem + "\n" }];
  let shift = 0;
  if (number) {
    const next = String(Number(number[1]) + 1);
    const at = line.from + m[1].length;
    changes.push({ from: at, to: at + number[1].length, insert: next });
    shift = next.length - number[1].length;
  }
  return { changes, selection: { anchor: cursor + emptyItem.length + 1 + shift } };
}

/** Enter inside formatted text closes the spans before the break and reopens them after it. */
export const splitSpansOnEnter: Command = (view) => {
  const { state } = view;
  if (!oneCursor(state)) return false;
  const cursor = state.selection.main.head;
  if (isCalculationLineAt(state, cursor)) return false;
  const atPrefix = enterAtPrefixEnd(state, cursor);
  if (atPrefix) {
    view.dispatch(state.update(atPrefix, { userEvent: "input", scrollIntoView: true }));
    return true;
  }
  const line = state.doc.lineAt(cursor);
  const spans = allFormatSpans(state, line.from, line.to)
    .filter((s) => s.from < cursor && cursor < s.to)
    .sort((a, b) => a.from - b.from || b.to - a.to);
  if (spans.length === 0) return false;

  // Out of markers; a move to an inner span's edge can land on an outer
  // span's marker, so repeat until the point stays.
  let point = cursor;
  for (let last = -1; last !== point;) {
    last = point;
    for (const s of spans) {
      if (point <= s.from + s.open) point = Math.min(point, s.from);
      else if (point >= s.to - s.close) point = Math.max(point, s.to);
    }
  }
  const split = spans.filter((s) => s.from + s.open < point && point < s.to - s.close);
  let first: TransactionSpec;
  if (split.length === 0) {
    first = { selection: { anchor: point } };
  } else {
    // A marker next to a blank is no marker to the parser: close before the
    // blanks in front of the break and drop the blanks after it, so both
    // halves read back as spans.
    const text = line.text;
    let before = point;
    while (before > line.from && /[ \t]/.test(text[before - 1 - line.from])) before--;
    let after = point;
    while (after < line.to && /[ \t]/.test(text[after - line.from])) after++;
    const contentFrom = Math.max(...split.map((s) => s.from + s.open));
    const contentTo = Math.min(...split.map((s) => s.to - s.close));
    if (before <= contentFrom) before = point;
    if (after >= contentTo) after = point;
    const closing = split
      .slice()
      .reverse()
      .map((s) => state.sliceDoc(s.to - s.close, s.to))
      .join("");
    const opening = split.map((s) => state.sliceDoc(s.from, s.from + s.open)).join("");
    first = {
      changes: [
        { from: before, insert: closing },
        { from: point, to: after, insert: opening },
      ],
      // The break goes between the two groups; blanks before it stay behind
      // the closing markers on the first line.
      selection: { anchor: point + closing.length },
    };
  }
  const marked = state.update(first);
  const enter = runOn(marked.state, insertNewlineContinueMarkup) ?? runOn(marked.state, insertNewlineAndIndent);
  if (!enter || enter.changes.empty) return false;
  view.dispatch({
    changes: marked.changes.compose(enter.changes),
    selection: enter.selection,
    userEvent: "input",
    scrollIntoView: true,
  });
  return true;
};

// --- typography ------------------------------------------------------------------------

/**
 * What a typed text turns into after `before` (the line's text up to the
 * input): how many characters before it are replaced together with it, and
 * the replacement. Null when it stays as typed.
 */
export function typographyReplacement(
  before: string,
  typed: string,
  defaultQuotes: readonly [string, string],
): { replace: number; text: string } | null {
  if (typed === " " && /(?:^|[^-])--$/.test(before)) return { replace: 2, text: "— " };
  if (typed !== '"') return null;
  if (/<[A-Za-z][^>]*$/.test(before)) return null;
  let quotes = defaultQuotes;
  for (let i = before.length - 1; i >= 0; i--) {
    const ch = before[i];
    if (/[а-яё]/i.test(ch)) {
      quotes = ["«", "»"];
      break;
    }
    if (/[a-z]/i.test(ch)) {
      quotes = ["“", "”"];
      break;
    }
  }
  const opening = before === "" || /[\s([{«“—-]$/.test(before);
  return { replace: 0, text: opening ? quotes[0] : quotes[1] };
}

const codeNodes = new Set([
  "InlineCode",
  "FencedCode",
  "CodeBlock",
  "CodeText",
  "URL",
  "Autolink",
  "HTMLTag",
  "Comment",
  "CommentBlock",
]);

function inCode(state: EditorState, pos: number): boolean {
  for (
    let node: SyntaxNode | null = treeUpTo(state, state.doc.lineAt(pos).to).resolveInner(pos, -1);
    node;
    node = node.parent
  ) {
    if (codeNodes.has(node.name)) return true;
  }
  return false;
}

export const typographyInputHandler = EditorView.inputHandler.of((view, from, _to, text, insert) => {
  const { state } = view;
  if (view.composing || state.selection.ranges.length !== 1) return false;
  if (isCalculationLineAt(state, from) || inCode(state, from)) return false;
  const line = state.doc.lineAt(from);
  const before = line.text.slice(0, from - line.from);
  if ((before.match(/`/g)?.length ?? 0) % 2 !== 0) return false;
  const defaults: [string, string] = uiLanguage() === "ru" ? ["«", "»"] : ["“", "”"];
  const replacement = typographyReplacement(before, text, defaults);
  if (!replacement) return false;
  view.dispatch(insert());
  // The replacement is an undo step of its own: one undo gives back what was typed.
  const head = view.state.selection.main.head;
  const start = head - text.length - replacement.replace;
  const expected = before.slice(before.length - replacement.replace) + text;
  if (start < 0 || view.state.sliceDoc(start, head) !== expected) return true;
  view.dispatch({
    changes: { from: start, to: head, insert: replacement.text },
    selection: { anchor: start + replacement.text.length },
    userEvent: "input.type",
    annotations: isolateHistory.of("full"),
    scrollIntoView: true,
  });
  return true;
});

// Bracket closing for "(", "[" and "{" only; quotes belong to the typography.
const bracketData = EditorState.languageData.of(() => [{ closeBrackets: { brackets: ["(", "[", "{"] } }]);

// --- typing after a span ---------------------------------------------------------------

/**
 * A character typed right after formatted text goes into it, unless the user
 * stepped out of it with its format key or has just typed its closing marker:
 * what is typed key by key lands in the order typed.
 */
export const continueSpanOnType = EditorState.transactionFilter.of((tr) => {
  if (!tr.isUserEvent("input.type") || tr.startState.selection.ranges.length !== 1) return tr;
  let insertion: { at: number; text: string } | null = null;
  let count = 0;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    count++;
    if (fromA === toA) insertion = { at: fromA, text: inserted.toString() };
  });
  if (count !== 1 || !insertion) return tr;
  const { at, text } = insertion as { at: number; text: string };
  if (!/\S/.test(text) || text.includes("\n")) return tr;
  const state = tr.startState;
  const spans = spansEndingAt(state, at).filter((s) => !spanEnded(state, s));
  if (spans.length === 0) return typeBeforeSpan(tr, at, text) ?? tr;
  const latestEnd = Math.max(...spans.map((s) => s.to));
  const closeStart = Math.min(...spans.map((s) => s.to - s.close));
  const blanks = state.sliceDoc(latestEnd, at);
  const moved = blanks + text;
  return {
    changes: [
      { from: closeStart, insert: moved },
      { from: latestEnd, to: at },
    ],
    selection: { anchor: closeStart + moved.length },
    userEvent: "input.type",
    scrollIntoView: true,
  };
});

const emphasisFormats = new Set<FormatId>(["bold", "italic", "strike"]);
const wordChar = /[\p{L}\p{N}]/u;

/**
 * A letter typed right before an emphasis whose text begins with another
 * marker would stop its opening marker from opening (a run of "*" between
 * a letter and punctuation cannot open): the letter goes inside instead.
 */
function typeBeforeSpan(tr: Transaction, at: number, text: string): TransactionSpec | null {
  if (!wordChar.test(text[text.length - 1])) return null;
  const state = tr.startState;
  const line = state.doc.lineAt(at);
  const outer = allFormatSpans(state, line.from, line.to)
    .filter((s) => s.from === at && emphasisFormats.has(s.format))
    .filter((s) => !wordChar.test(state.sliceDoc(s.from + s.open, s.from + s.open + 1)))
    .sort((a, b) => b.to - a.to)[0];
  if (!outer) return null;
  const inside = outer.from + outer.open;
  return {
    changes: { from: inside, insert: text },
    selection: { anchor: inside + text.length },
    userEvent: "input.type",
    scrollIntoView: true,
  };
}

// --- Backspace and Delete --------------------------------------------------------------

const inlineMarkNodes = new Set([
  "EmphasisMark",
  "StrikethroughMark",
  "CodeMark",
  "UnderlineMark",
  "ColorMark",
  "HighlightMark",
]);

/** The hidden marker ranges of a line, in document order. */
export function markerRanges(state: EditorState, line: Line): Range[] {
  if (isCalculationLineAt(state, line.from)) return [];
  const ranges: Range[] = [];
  treeUpTo(state, line.to).iterate({
    from: line.from,
    to: line.to,
    enter(node) {
      if (node.name === "Link" || node.name === "Image") {
        if (state.sliceDoc(node.from, node.to).includes("(.files/")) return false;
        if (node.name === "Image") return;
        if (!node.node.getChild("URL")) return false;
        for (const child of node.node.getChildren("LinkMark")) ranges.push({ from: child.from, to: child.to });
        const url = node.node.getChild("URL")!;
        ranges.push({ from: url.from, to: url.to });
        return;
      }
      if (inlineMarkNodes.has(node.name) && node.to > node.from) ranges.push({ from: node.from, to: node.to });
    },
  });
  return ranges.filter((r) => r.from >= line.from && r.to <= line.to && r.to > r.from).sort((a, b) => a.from - b.from);
}

/** The point reached from `pos` by stepping in `direction` across markers that touch it. */
export function skipMarkers(ranges: readonly Range[], pos: number, direction: -1 | 1): number {
  for (;;) {
    const next = ranges.find((r) => (direction < 0 ? r.to === pos : r.from === pos));
    if (!next) return pos;
    pos = direction < 0 ? next.from : next.to;
  }
}

function deleteAcross(direction: -1 | 1): Command {
  return (view) => {
    const { state } = view;
    if (!oneCursor(state)) return false;
    const cursor = state.selection.main.head;
    const line = state.doc.lineAt(cursor);
    const end = prefixEnd(line);
    const hasPrefix = end > line.from;
    if (direction < 0 && hasPrefix && cursor <= end) return false;
    const markers = markerRanges(state, line);
    const q = skipMarkers(markers, cursor, direction);
    if (q === cursor) return false;
    const userEvent = direction < 0 ? "delete.backward" : "delete.forward";
    if (direction < 0 && q <= end) {
      if (hasPrefix) {
        view.dispatch({ selection: { anchor: end } });
        return deleteMarkupBackward(view);
      }
      if (line.number > 1)
        view.dispatch({ changes: { from: line.from - 1, to: line.from }, userEvent, scrollIntoView: true });
      return true;
    }
    if (direction > 0 && q >= line.to) {
      if (line.number < state.doc.lines)
        view.dispatch({ changes: { from: line.to, to: line.to + 1 }, userEvent, scrollIntoView: true });
      return true;
    }
    const far = findClusterBreak(line.text, q - line.from, direction > 0) + line.from;
    const beyond = skipMarkers(markers, far, direction);
    const [victimFrom, victimTo] = direction < 0 ? [far, q] : [q, far];
    let [from, to] = [victimFrom, victimTo];
    if (beyond !== far) {
      // The victim is all a span holds: the span goes with its markers. Only
      // whole spans inside the stretch of markers go; markers of spans that
      // merely meet there stay.
      const [lo, hi] = direction < 0 ? [beyond, cursor] : [cursor, beyond];
      const whole = allFormatSpans(state, line.from, line.to)
        .filter((s) => s.from >= lo && s.to <= hi && s.from <= victimFrom && victimTo <= s.to)
        .sort((a, b) => b.to - b.from - (a.to - a.from))[0];
      if (whole) [from, to] = [whole.from, whole.to];
    }
    view.dispatch({
      changes: { from, to },
      selection: { anchor: direction < 0 ? from : Math.min(cursor, from) },
      userEvent,
      scrollIntoView: true,
    });
    return true;
  };
}

export const deleteAcrossMarkers = Prec.high(
  keymap.of([
    { key: "Backspace", run: deleteAcross(-1) },
    { key: "Delete", run: deleteAcross(1) },
  ]),
);

// --- markers lost in a deletion ----------------------------------------------------------

/**
 * A deletion that cuts a span keeps it closed: markers it took are put back
 * after the inserted text, and a span whose whole content went loses its
 * leftover markers too.
 */
export const repairMarkersOnDelete = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.isUserEvent("input.format")) return tr;
  if (!tr.isUserEvent("delete") && !tr.isUserEvent("input")) return tr;
  let change: { from: number; to: number; inserted: number } | null = null;
  let count = 0;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    count++;
    change = { from: fromA, to: toA, inserted: inserted.length };
  });
  if (count !== 1 || !change) return tr;
  const { from, to, inserted } = change as { from: number; to: number; inserted: number };
  if (to <= from) return tr;
  const state = tr.startState;
  const newDoc = tr.newDoc;
  const end = from + inserted;
  const restore: { at: number; text: string; closing: boolean; flanking: boolean }[] = [];
  const leftovers: Range[] = [];
  const edges: { s: FormatSpan; openLost: boolean; closeLost: boolean }[] = [];
  const spans = allFormatSpans(state, from, to);
  // Where blanks moved out of a span land: past the markers of enclosing
  // spans that touch its marker too.
  const outerEnd = (pos: number) => {
    for (let t; (t = spans.find((x) => x.to - x.close === pos));) pos = t.to;
    return pos;
  };
  const outerStart = (pos: number) => {
    for (let t; (t = spans.find((x) => x.from + x.open === pos));) pos = t.from;
    return pos;
  };
  // Two spans of one mark that the deletion brings together become one:
  // "*a* *b*" without its blank would read "*a**b*".
  const mergedLeft = new Set<FormatSpan>();
  const mergedRight = new Set<FormatSpan>();
  for (const a of spans) {
    const b = spans.find(
      (x) =>
        x.from >= a.to &&
        from <= a.to &&
        x.from <= to &&
        from >= a.to - a.close &&
        to <= x.from + x.open &&
        sameMark(state, a, x),
    );
    if (!b || inserted > 0) continue;
    mergedLeft.add(a);
    mergedRight.add(b);
    if (from > a.to - a.close) leftovers.push({ from: a.to - a.close, to: Math.min(from, a.to) });
    if (to < b.from + b.open) leftovers.push({ from: Math.max(to, b.from), to: b.from + b.open });
    // Spans just inside the two that join now meet as well.
    for (let [x, y] = [a, b]; ;) {
      const inner = spans.find((p) => p.to === x.to - x.close);
      const next = inner && spans.find((p) => p.from === y.from + y.open && sameMark(state, inner, p));
      if (!inner || !next) break;
      leftovers.push({ from: inner.to - inner.close, to: inner.to }, { from: next.from, to: next.from + next.open });
      mergedLeft.add(inner);
      mergedRight.add(next);
      [x, y] = [inner, next];
    }
  }
  for (const s of spans) {
    if (!(s.from < to && from < s.to) || (from <= s.from && s.to <= to)) continue;
    const contentFrom = s.from + s.open;
    const contentTo = s.to - s.close;
    const flanking = flankingFormats.has(s.format);
    if (from <= contentFrom && to >= contentTo) {
      if (s.from < from) leftovers.push({ from: s.from, to: Math.min(from, contentFrom) });
      if (s.to > to) leftovers.push({ from: Math.max(to, contentTo), to: s.to });
      continue;
    }
    const openLost = from <= s.from && contentFrom <= to;
    const closeLost = from <= contentTo && s.to <= to;
    if (mergedLeft.has(s) || mergedRight.has(s)) continue;
    if (openLost) restore.push({ at: s.from, text: state.sliceDoc(s.from, contentFrom), closing: false, flanking });
    if (closeLost) restore.push({ at: contentTo, text: state.sliceDoc(contentTo, s.to), closing: true, flanking });
    if (flanking) edges.push({ s, openLost, closeLost });
  }
  // A span left with nothing but the markers of spans that went goes too.
  if (leftovers.length > 0 && inserted === 0) {
    const covered = (a: number, b: number) => {
      const parts = [{ from, to }, ...leftovers].sort((x, y) => x.from - y.from);
      let reach = a;
      for (const p of parts) if (p.from <= reach && p.to > reach) reach = p.to;
      return reach >= b;
    };
    for (let grew = true; grew;) {
      grew = false;
      for (const s of spans) {
        const whole = leftovers.some((l) => l.from === s.from) || (from <= s.from && s.to <= to);
        if (whole || !covered(s.from + s.open, s.to - s.close)) continue;
        leftovers.push({ from: s.from, to: s.from + s.open }, { from: s.to - s.close, to: s.to });
        grew = true;
      }
    }
  }
  const pieces = leftovers
    .map((r) => ({ from: tr.changes.mapPos(r.from, 1), to: tr.changes.mapPos(r.to, -1) }))
    .filter((r) => r.to > r.from)
    .sort((a, b) => a.from - b.from);
  const gone = (pos: number) => pieces.some((p) => p.from <= pos && pos < p.to);
  // A marker beside a blank is no marker to the parser: blanks the deletion
  // left at the content's edge move out past the marker.
  const moves: { blanks: number[]; at: number; cursorFrom: number; cursorTo: -1 | 1 }[] = [];
  for (const { s, openLost, closeLost } of edges) {
    if (leftovers.some((l) => l.from === s.from)) continue;
    const contentFrom = s.from + s.open;
    const contentTo = s.to - s.close;
    if (!openLost) {
      const openEnd = tr.changes.mapPos(contentFrom, -1);
      const limit = closeLost ? end : tr.changes.mapPos(contentTo, 1);
      const run = blankRun(newDoc, openEnd, limit, 1, gone);
      if (run.blanks.length > 0 && !run.reachedLimit)
        moves.push({
          blanks: run.blanks,
          at: tr.changes.mapPos(outerStart(s.from), -1),
          cursorFrom: openEnd,
          cursorTo: -1,
        });
    }
    if (!closeLost) {
      const closeStart = tr.changes.mapPos(contentTo, 1);
      const limit = openLost ? end : tr.changes.mapPos(contentFrom, -1);
      const run = blankRun(newDoc, closeStart, limit, -1, gone);
      if (run.blanks.length > 0 && !run.reachedLimit)
        moves.push({
          blanks: run.blanks,
          at: tr.changes.mapPos(outerEnd(s.to), 1),
          cursorFrom: closeStart,
          cursorTo: 1,
        });
    }
  }
  if (restore.length === 0 && leftovers.length === 0 && moves.length === 0) return tr;
  restore.sort((a, b) => a.at - b.at);
  // Restored closing markers of emphasis-like marks go before the blanks in
  // front of the cut, restored opening ones after the blanks behind it.
  const before = blankRun(newDoc, end, newDoc.lineAt(end).from, -1, gone).blanks.length;
  const after = blankRun(newDoc, end, newDoc.lineAt(end).to, 1, gone).blanks.length;
  const inserts: { from: number; insert: string }[] = [];
  for (const r of restore) {
    const at = !r.flanking ? end : r.closing ? end - before : end + after;
    inserts.push({ from: at, insert: r.text });
  }
  const merged: Range[] = [];
  for (const p of pieces) {
    const last = merged[merged.length - 1];
    if (last && p.from <= last.to) last.to = Math.max(last.to, p.to);
    else merged.push({ ...p });
  }
  const moveChanges = moves.flatMap((m) => [
    ...m.blanks.map((p) => ({ from: p, to: p + 1 })),
    { from: m.at, insert: m.blanks.map((p) => newDoc.sliceString(p, p + 1)).join("") },
  ]);
  let changes: ChangeSet;
  try {
    changes = ChangeSet.of([...merged, ...inserts, ...moveChanges], newDoc.length);
  } catch {
    return tr;
  }
  let cursor = changes.mapPos(end, -1);
  const moved = moves.find((m) => m.cursorFrom === end);
  if (moved) cursor = changes.mapPos(moved.at, moved.cursorTo);
  return [tr, { changes, selection: { anchor: cursor }, sequential: true }];
});

function sameMark(state: EditorState, a: FormatSpan, b: FormatSpan): boolean {
  return a.format === b.format && state.sliceDoc(a.from, a.from + a.open) === state.sliceDoc(b.from, b.from + b.open);
}

const flankingFormats = new Set<FormatId>(["bold", "italic", "strike", "highlight"]);

/**
 * The blanks from `pos` towards `limit` (direction 1: forward, -1: backward),
 * passing over characters that are about to go; whether the run reached
 * the limit without meeting anything else.
 */
function blankRun(
  doc: Text,
  pos: number,
  limit: number,
  direction: -1 | 1,
  gone: (pos: number) => boolean,
): { blanks: number[]; reachedLimit: boolean } {
  const blanks: number[] = [];
  for (let p = pos; direction > 0 ? p < limit : p > limit; p += direction) {
    const at = direction > 0 ? p : p - 1;
    if (gone(at)) continue;
    if (!/[ \t]/.test(doc.sliceString(at, at + 1))) return { blanks, reachedLimit: false };
    blanks.push(at);
  }
  return { blanks, reachedLimit: true };
}

// --- the cursor and line prefixes ------------------------------------------------------

/** A bare cursor never rests inside a heading or list prefix. */
export const keepCursorOutOfPrefix = EditorState.transactionFilter.of((tr) => {
  const sel = tr.selection;
  if (!sel || sel.ranges.length !== 1 || !sel.main.empty) return tr;
  const cursor = sel.main.head;
  const doc = tr.newDoc;
  const line = doc.lineAt(cursor);
  const length = linePrefixLength(line.text);
  if (length === 0 || cursor >= line.from + length) return tr;
  if (isCalculationLineAt(tr.state, cursor)) return tr;
  const end = line.from + length;
  const before = tr.startState.selection;
  const stoodAtEnd = !tr.docChanged && before.ranges.length === 1 && before.main.empty && before.main.head === end;
  const target = stoodAtEnd && line.number > 1 ? line.from - 1 : end;
  return [tr, { selection: EditorSelection.cursor(target), sequential: true }];
});

/** The typing and deleting pieces in their order. */
export function markerTyping(): Extension {
  return [
    Prec.highest(keymap.of([{ key: "Enter", run: splitSpansOnEnter }])),
    typographyInputHandler,
    bracketData,
    closeBrackets(),
    Prec.high(keymap.of(closeBracketsKeymap)),
    spanExit,
    typedRun,
    continueSpanOnType,
    deleteAcrossMarkers,
    repairMarkersOnDelete,
    keepCursorOutOfPrefix,
  ];
}
