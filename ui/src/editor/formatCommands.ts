/**
 * The format commands: inline marks, links, headings and lists, run from the
 * shortcuts, the toolbar, the slash menu and the phone layout alike. Each
 * changes the document in one transaction and reports the key as handled.
 */
import { ChangeSet, EditorSelection, Prec, type EditorState, type Extension } from "@codemirror/state";
import { keymap, type EditorView, type KeyBinding } from "@codemirror/view";
import { texts, toEditorKey, type Binding, type ShortcutAction } from "../model/settings";
import { docText } from "./calcState";
import {
  allFormatSpans,
  formatSpans,
  isCalculationLineAt,
  spansEndingAt,
  treeUpTo,
  type FormatId,
  type FormatSpan,
} from "./formatSpans";
import { addPendingPair, setSpanExit, spanEnded } from "./formatState";
import {
  functionCallInsertion,
  linePrefixEdit,
  linePrefixLength,
  linkInsertion,
  toggleInlineMarkers,
  type LinePrefixKind,
  type TextResult,
  type ToggleMode,
} from "./formatText";
import { focusLinkPanel } from "./links";
import {
  colorMarkers,
  highlightMarkers,
  underlineMarkers,
  type MarkerPair,
  type TextColorName,
} from "./markdownDialect";
import { selectedLines } from "./selectedLines";

export type FormatCommandId = Extract<
  ShortcutAction,
  | "bold"
  | "italic"
  | "underline"
  | "strike"
  | "highlight"
  | "code"
  | "link"
  | "h1"
  | "h2"
  | "h3"
  | "plainText"
  | "clearFormat"
  | "bulletList"
  | "numberedList"
  | "checklist"
>;

type Command = (view: EditorView) => boolean;

const FORMAT_EVENT = "input.format";

function dispatchResult(view: EditorView, result: TextResult, userEvent: string): void {
  view.dispatch({
    changes: result.changes,
    selection: EditorSelection.single(result.anchor, result.head),
    userEvent,
    scrollIntoView: true,
  });
}

/** Steps out of the end of a span of this format at a bare cursor; false when there is none. */
function exitSpanEnd(view: EditorView, format: FormatId): boolean {
  const { state } = view;
  const sel = state.selection;
  if (sel.ranges.length !== 1 || !sel.main.empty) return false;
  const cursor = sel.main.head;
  const line = state.doc.lineAt(cursor);
  const span = formatSpans(state, format, line.from, line.to).find((s) => s.to === cursor || s.to - s.close === cursor);
  if (!span) return false;
  view.dispatch({ selection: { anchor: span.to }, effects: setSpanExit.of(span.to), userEvent: "select" });
  return true;
}

function inlineFormat(view: EditorView, format: FormatId, markers: string | MarkerPair, mode: ToggleMode): void {
  const { state } = view;
  const text = docText(state.doc);
  const ranges = state.selection.ranges;
  let pair: { at: number; markers: MarkerPair } | null = null;
  const tr = state.changeByRange((range) => {
    const spans = formatSpans(state, format, range.from, range.to);
    const result = toggleInlineMarkers(text, range.from, range.to, markers, spans, mode);
    if (!result) return { range };
    const only = result.changes.length === 1 ? result.changes[0] : null;
    if (ranges.length === 1 && range.empty && only && only.from === only.to) {
      const m = typeof markers === "string" ? { open: markers, close: markers } : markers;
      if (only.insert === m.open + m.close && result.head === only.from + m.open.length)
        pair = { at: only.from, markers: m };
    }
    return { changes: result.changes, range: EditorSelection.range(result.anchor, result.head) };
  });
  if (tr.changes.empty && tr.selection.eq(state.selection)) return;
  const effects = [];
  if (pair) {
    const { at, markers: m } = pair as { at: number; markers: MarkerPair };
    const mid = at + m.open.length;
    effects.push(
      addPendingPair.of({
        openFrom: at,
        openTo: mid,
        closeFrom: mid,
        closeTo: mid + m.close.length,
        open: m.open,
        close: m.close,
      }),
    );
  }
  view.dispatch(state.update(tr, { effects, userEvent: FORMAT_EVENT, scrollIntoView: true }));
}

function inlineCommand(format: FormatId, markers: string | MarkerPair): Command {
  return (view) => {
    if (!exitSpanEnd(view, format)) inlineFormat(view, format, markers, "toggle");
    return true;
  };
}

function lineCommand(kind: LinePrefixKind): Command {
  return (view) => {
    const { state } = view;
    const changes = [];
    let index = 0;
    for (const n of selectedLines(state, true)) {
      const line = state.doc.line(n + 1);
      const edit = linePrefixEdit(line.text, kind, index++);
      if (edit) changes.push({ from: line.from + edit.from, to: line.from + edit.to, insert: edit.insert });
    }
    const set = ChangeSet.of(changes, state.doc.length);
    const doc = set.apply(state.doc);
    const selection = EditorSelection.create(
      state.selection.ranges.map((r) => {
        const mapped = r.map(set);
        if (!mapped.empty) return mapped;
        const line = doc.lineAt(mapped.head);
        const prefixEnd = line.from + linePrefixLength(line.text);
        return mapped.head < prefixEnd ? EditorSelection.cursor(prefixEnd) : mapped;
      }),
      state.selection.mainIndex,
    );
    view.dispatch({ changes: set, selection, userEvent: FORMAT_EVENT, scrollIntoView: true });
    return true;
  };
}

function clearFormat(view: EditorView): boolean {
  const { state } = view;
  const text = docText(state.doc);
  const removed = new Map<string, { from: number; to: number; insert: string }>();
  for (const range of state.selection.ranges) {
    let { from, to } = range;
    if (range.empty) ({ from, to } = state.doc.lineAt(from));
    const result = toggleInlineMarkers(text, from, to, "", allFormatSpans(state, from, to), "remove");
    for (const c of result?.changes ?? []) removed.set(`${c.from}:${c.to}`, c);
  }
  const first = ChangeSet.of(mergeEdits([...removed.values()]), state.doc.length);
  const doc = first.apply(state.doc);
  const prefixes = [];
  for (const n of selectedLines(state, true)) {
    const line = doc.line(n + 1);
    const edit = linePrefixEdit(line.text, "plain", 0);
    if (edit) prefixes.push({ from: line.from + edit.from, to: line.from + edit.to });
  }
  view.dispatch(
    state.update(
      { changes: first },
      { changes: prefixes, sequential: true, userEvent: FORMAT_EVENT, scrollIntoView: true },
    ),
  );
  return true;
}

/** Overlapping edits (two cursors in one span) become one. */
function mergeEdits(edits: { from: number; to: number; insert: string }[]) {
  edits.sort((a, b) => a.from - b.from);
  const out: typeof edits = [];
  for (const e of edits) {
    const last = out[out.length - 1];
    if (last && e.from < last.to) continue;
    out.push(e);
  }
  return out;
}

function insertLink(view: EditorView): boolean {
  // In a link the command edits that link's address in its panel rather than nesting a new one.
  if (focusLinkPanel(view)) return true;
  const { state } = view;
  const { from, to } = state.selection.main;
  const result = linkInsertion(state.sliceDoc(0, to), from, to, texts().editor.linkPlaceholder);
  dispatchResult(view, result, FORMAT_EVENT);
  return true;
}

export const formatCommands: Readonly<Record<FormatCommandId, Command>> = Object.freeze({
  bold: inlineCommand("bold", "**"),
  italic: inlineCommand("italic", "*"),
  underline: inlineCommand("underline", underlineMarkers),
  strike: inlineCommand("strike", "~~"),
  highlight: inlineCommand("highlight", highlightMarkers),
  code: inlineCommand("code", "`"),
  link: insertLink,
  h1: lineCommand("h1"),
  h2: lineCommand("h2"),
  h3: lineCommand("h3"),
  plainText: lineCommand("plain"),
  clearFormat,
  bulletList: lineCommand("bullet"),
  numberedList: lineCommand("numbered"),
  checklist: lineCommand("checklist"),
});

export const formatCommandIds = Object.keys(formatCommands) as FormatCommandId[];

/** Colours the selection, or with nothing takes the colour off; then focuses the editor. */
export function setTextColor(view: EditorView, color: TextColorName | null | undefined): void {
  if (color) inlineFormat(view, "color", colorMarkers(color), "set");
  else inlineFormat(view, "color", "", "remove");
  view.focus();
}

/** Writes `name(` + the selected text + `)` over the main selection; then focuses the editor. */
export function insertFunctionCall(view: EditorView, name: string): void {
  const { from, to } = view.state.selection.main;
  const result = functionCallInsertion(view.state.sliceDoc(0, to), from, to, name);
  dispatchResult(view, result, "input");
  view.focus();
}

/** The format commands bound to the user's keys, at high precedence; "" leaves a command without one. */
export function formatKeymap(bindings: Partial<Record<string, Binding>>): Extension {
  const entries: KeyBinding[] = [];
  for (const id of formatCommandIds) {
    const key = toEditorKey(bindings[id] ?? "");
    if (key) entries.push({ key, run: formatCommands[id] });
  }
  return Prec.high(keymap.of(entries));
}

// --- active formats ----------------------------------------------------------------

const activeOfNode: Readonly<Record<string, string>> = {
  StrongEmphasis: "bold",
  Emphasis: "italic",
  Strikethrough: "strike",
  InlineCode: "code",
  Underline: "underline",
  Highlight: "highlight",
  Link: "link",
};

const headingIds: Readonly<Record<string, string>> = { ATXHeading1: "h1", ATXHeading2: "h2", ATXHeading3: "h3" };

const activeOfSpan: Readonly<Record<FormatId, string | null>> = {
  bold: "bold",
  italic: "italic",
  strike: "strike",
  code: "code",
  underline: "underline",
  highlight: "highlight",
  color: null,
};

/** The ids the toolbar shows as pressed for the main cursor. Colour is never among them. */
export function activeFormats(state: EditorState): Set<string> {
  const active = new Set<string>();
  const cursor = state.selection.main.head;
  if (isCalculationLineAt(state, cursor)) return active;
  const tree = treeUpTo(state, state.doc.lineAt(cursor).to);
  for (const side of [-1, 1] as const) {
    for (
      let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(cursor, side);
      node;
      node = node.parent
    ) {
      const id = activeOfNode[node.name];
      if (id && node.from < cursor && cursor < node.to) active.add(id);
    }
  }
  for (const span of spansEndingAt(state, cursor) as FormatSpan[]) {
    const id = activeOfSpan[span.format];
    if (id && !spanEnded(state, span)) active.add(id);
  }
  const line = state.doc.lineAt(cursor);
  const prefixEnd = line.from + linePrefixLength(line.text);
  for (
    let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(
      prefixEnd,
      prefixEnd > line.from ? -1 : 1,
    );
    node;
    node = node.parent
  ) {
    const heading = headingIds[node.name];
    if (heading) active.add(heading);
    if (node.name === "ListItem") {
      if (node.getChild("Task")) active.add("checklist");
      else if (node.parent?.name === "BulletList") active.add("bulletList");
      else if (node.parent?.name === "OrderedList") active.add("numberedList");
      break;
    }
  }
  return active;
}
