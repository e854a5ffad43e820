/**
 * Completion in the note editor: the slash menu of block formats at a line's
 * start, references to value lines after "@", and variable names from two
 * typed letters on. All three answer in one list; CodeMirror's autocompletion
 * does the rest with its defaults, but for the number of rows it draws and for
 * how it finds the (same) order of equal scores.
 */
import {
  acceptCompletion,
  autocompletion,
  closeCompletion,
  moveCompletionSelection,
  startCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSource,
} from "@codemirror/autocomplete";
import { EditorSelection, Prec, type Extension } from "@codemirror/state";
import { keymap, type EditorView, type KeyBinding } from "@codemirror/view";
import { lineTitle, refToken } from "../calc";
import { texts, type UiTexts } from "../model/settings";
import { evaluationField } from "./calcState";
import { formatCommands } from "./formatCommands";
import { ensureLineId, makeVariableOnTab } from "./lineIds";
import { insertTable } from "./tables/tableWidgets";

export type SlashEntry = {
  label: (t: UiTexts) => string;
  detail: (t: UiTexts) => string;
  /** Runs on the line once the "/" and the query are gone. */
  run: (view: EditorView) => void;
};

/** Puts a divider at the cursor and the cursor on the new line below it. */
function insertDivider(view: EditorView): void {
  const { from, to } = view.state.selection.main;
  view.dispatch({
    changes: { from, to, insert: "---\n" },
    selection: EditorSelection.cursor(from + 4),
    userEvent: "input",
    scrollIntoView: true,
  });
}

/** The slash menu in its order. */
export const slashEntries: readonly SlashEntry[] = [
  { label: (t) => t.actions.plainText, detail: (t) => t.slash.textHint, run: (v) => formatCommands.plainText(v) },
  { label: (t) => t.actions.h1, detail: () => "#", run: (v) => formatCommands.h1(v) },
  { label: (t) => t.actions.h2, detail: () => "##", run: (v) => formatCommands.h2(v) },
  { label: (t) => t.actions.h3, detail: () => "###", run: (v) => formatCommands.h3(v) },
  { label: (t) => t.actions.bulletList, detail: () => "-", run: (v) => formatCommands.bulletList(v) },
  { label: (t) => t.actions.numberedList, detail: () => "1.", run: (v) => formatCommands.numberedList(v) },
  { label: (t) => t.actions.checklist, detail: () => "[ ]", run: (v) => formatCommands.checklist(v) },
  { label: (t) => t.slash.table, detail: () => "3 × 3", run: (v) => insertTable(v) },
  { label: (t) => t.slash.rule, detail: () => "---", run: insertDivider },
];

type ListQuery = { list: "reference" | "slash"; from: number; validFor: RegExp };

const referenceQuery = /@[^\s@{}]*/;
const referenceQueryValid = /^[^\s@{}]*$/;
const slashQuery = /^\s*\/([\p{L}\p{N} ]*)$/u;
const slashQueryValid = /^[\p{L}\p{N} ]*$/u;

/**
 * The query being typed before the cursor for the list of line references
 * (after an "@") or for the slash menu (a "/" at a line's start).
 */
function listQuery(context: CompletionContext): ListQuery | null {
  const typed = context.matchBefore(referenceQuery);
  if (typed) return { list: "reference", from: typed.from + 1, validFor: referenceQueryValid };
  const line = context.state.doc.lineAt(context.pos);
  const match = slashQuery.exec(context.state.sliceDoc(line.from, context.pos));
  if (match) return { list: "slash", from: context.pos - match[1].length, validFor: slashQueryValid };
  return null;
}

/**
 * What the other sources answer while the query of one of these lists is
 * typed: nothing, for as long as that query holds. A source that answers null
 * there is asked again after every typed letter, and until that second round
 * is over the list keeps its previous options, greyed, and ignores Enter.
 */
const nothingWhile = (query: ListQuery): CompletionResult => ({
  from: query.from,
  options: [],
  validFor: query.validFor,
});

export const slashSource: CompletionSource = (context) => {
  const query = listQuery(context);
  if (!query) return null;
  if (query.list !== "slash") return nothingWhile(query);
  const t = texts();
  const options = slashEntries.map((entry, i): Completion => ({
    label: entry.label(t),
    detail: entry.detail(t),
    type: "block",
    boost: slashEntries.length - i,
    apply: (view, _completion, from, to) => {
      view.dispatch({
        changes: { from: from - 1, to },
        selection: EditorSelection.cursor(from - 1),
        userEvent: "delete",
      });
      entry.run(view);
      view.focus();
    },
  }));
  return { from: query.from, options, validFor: query.validFor };
};

/** Replaces `from`..`to` with a reference to line `index`, giving that line its id when it has none. */
function referTo(view: EditorView, index: number, from: number, to: number): void {
  const { id, changes } = ensureLineId(view.state, index);
  const all = view.state.changes([...changes, { from, to, insert: refToken(id) }]);
  view.dispatch({ changes: all, selection: EditorSelection.cursor(all.mapPos(to, 1)) });
}

const titles = new Intl.Collator();

/**
 * The place of each line reference among the others in the locale order of
 * their titles, worked out once per list. Candidates with equal scores stand
 * in that order; comparing the titles themselves on every typed letter sorted
 * a note's hundreds of value lines with the locale's rules each time.
 */
const titleOrder = new WeakMap<Completion, number>();

/** The sort is stable, so equal titles keep line order. */
function rankByTitle(options: readonly Completion[]): void {
  [...options]
    .sort((a, b) => titles.compare(a.label, b.label))
    .forEach((option, place) => titleOrder.set(option, place));
}

/** CodeMirror's order for equal scores (the labels' locale order), from the places above where both have one. */
function compareCompletions(a: Completion, b: Completion): number {
  const x = titleOrder.get(a);
  const y = titleOrder.get(b);
  if (x !== undefined && y !== undefined) return x - y;
  return titles.compare(a.sortText || a.label, b.sortText || b.label);
}

export const lineReferenceSource: CompletionSource = (context) => {
  const query = listQuery(context);
  if (!query) return null;
  if (query.list !== "reference") return nothingWhile(query);
  const { lines, results } = context.state.field(evaluationField);
  const own = context.state.doc.lineAt(context.pos).number - 1;
  const options: Completion[] = [];
  results.forEach((result, index) => {
    if (result.kind !== "value" || index === own) return;
    options.push({
      label: lineTitle(lines[index]),
      detail: result.value,
      // Each candidate has its own function, so lines with equal titles and values are all offered.
      apply: (view, _completion, from, to) => referTo(view, index, from - 1, to),
    });
  });
  rankByTitle(options);
  return { from: query.from, options, validFor: query.validFor };
};

const MIN_NAME_PREFIX = 2;

export const variableNameSource: CompletionSource = (context): CompletionResult | null => {
  // The letters after an "@" name a line, and after a "/" a block format, not a variable.
  const query = listQuery(context);
  if (query) return nothingWhile(query);
  const word = context.matchBefore(/[\p{L}_][\p{L}\p{N}_]*/u);
  if (!word || word.text.length < MIN_NAME_PREFIX) return null;
  const prefix = word.text.toLowerCase();
  const { lines, results } = context.state.field(evaluationField);
  const own = context.state.doc.lineAt(context.pos).number - 1;
  const options: Completion[] = [];
  lines.forEach((line, index) => {
    const result = results[index];
    if (!line.isVar || line.label === null || index === own || result?.kind !== "value") return;
    if (!line.label.toLowerCase().startsWith(prefix)) return;
    options.push({
      label: line.label,
      detail: result.value,
      type: "variable-name",
      apply: (view, _completion, from, to) => referTo(view, index, from, to),
    });
  });
  if (options.length === 0) return null;
  return { from: word.from, options, filter: false };
};

export const completionKeymap: readonly KeyBinding[] = [
  { key: "Ctrl-Space", run: startCompletion },
  { key: "Escape", run: closeCompletion },
  { key: "ArrowDown", run: moveCompletionSelection(true) },
  { key: "ArrowUp", run: moveCompletionSelection(false) },
  { key: "PageDown", run: moveCompletionSelection(true, "page") },
  { key: "PageUp", run: moveCompletionSelection(false, "page") },
  { key: "Enter", run: acceptCompletion },
  { key: "Tab", run: acceptCompletion },
  { key: "Tab", run: makeVariableOnTab },
];

export function completionExtension(): Extension {
  return [
    autocompletion({
      override: [slashSource, lineReferenceSource, variableNameSource],
      icons: false,
      // Each typed letter draws the list afresh, and drawing, laying out and
      // painting the rows is the larger part of a keystroke in a long list of
      // line references. Ten rows are about two heights of the list; the keys
      // move the drawn rows along with the selection.
      maxRenderedOptions: 10,
      compareCompletions,
      defaultKeymap: false,
    }),
    Prec.highest(keymap.of(completionKeymap)),
  ];
}
