/**
 * Reference tokens shown as chips with the referenced line's title, and line-id
 * markers hidden. Both are atomic: the cursor steps over them in one move.
 */
import { RangeSetBuilder, StateField, type EditorState, type Range, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { findRefTokens, lineTitle, type NoteEvaluation } from "../calc";
import { texts } from "../model/settings";
import { evaluationField, isPlainEvaluation, onlyTextChanged } from "./calcState";
import { coverageChanged, rangesToDecorate, type DocRange } from "./coveredRanges";
import { lineStarts } from "./lineStarts";
import {
  handOver,
  linesStayInPlace,
  mappedKeys,
  oldLineIndexes,
  owning,
  ownsList,
  touchedLines,
  updateChangedLines,
  updateLines,
  type ListOwner,
} from "./lineUpdates";

class ChipWidget extends WidgetType {
  constructor(
    readonly title: string,
    readonly broken: boolean,
  ) {
    super();
  }

  eq(other: ChipWidget) {
    return other.title === this.title && other.broken === this.broken;
  }

  toDOM() {
    const chip = document.createElement("span");
    chip.className = this.broken ? "cm-chip cm-chip-broken" : "cm-chip";
    chip.textContent = this.title;
    return chip;
  }
}

const hiddenMarker = Decoration.replace({});

/** The chips of line `index`, whose text spans `from`-`to`, and the range that hides its marker. */
function lineChips(evaluation: NoteEvaluation, index: number, from: number, to: number): Range<Decoration>[] {
  const { lines, lineById } = evaluation;
  const calcLine = lines[index];
  const ranges: Range<Decoration>[] = [];
  for (const token of findRefTokens(calcLine.body)) {
    const target = lineById.get(token.id);
    const widget =
      target === undefined
        ? new ChipWidget(texts().errors["deleted-line"], true)
        : new ChipWidget(lineTitle(lines[target]), false);
    ranges.push(Decoration.replace({ widget }).range(from + token.from, from + token.to));
  }
  if (calcLine.id !== null && to > from + calcLine.body.length)
    ranges.push(hiddenMarker.range(from + calcLine.body.length, to));
  return ranges;
}

/**
 * What the chips of line `index` depend on beyond the line's own text: the
 * titles its tokens show (null for a line without tokens or marker). A line
 * whose text and key stay the same keeps its decorations.
 */
function chipKey(evaluation: NoteEvaluation, index: number, deletedText: () => string): string | null {
  const { lines, lineById } = evaluation;
  const calcLine = lines[index];
  if (!calcLine.body.includes("{@")) return calcLine.id === null ? null : "";
  let key = "";
  for (const token of findRefTokens(calcLine.body)) {
    const target = lineById.get(token.id);
    key += target === undefined ? `\u0001${deletedText()}` : `\u0000${lineTitle(lines[target])}`;
  }
  return key;
}

function chipKeys(evaluation: NoteEvaluation): (string | null)[] {
  const keys: (string | null)[] = new Array(evaluation.lines.length);
  let deleted: string | null = null;
  const deletedText = () => (deleted ??= texts().errors["deleted-line"]);
  for (let i = 0; i < keys.length; i++) keys[i] = chipKey(evaluation, i, deletedText);
  return keys;
}

/** The title a chip of line id `id` shows; undefined when no line has that id. */
function titleOf(evaluation: NoteEvaluation, id: number): string | undefined {
  const target = evaluation.lineById.get(id);
  return target === undefined ? undefined : lineTitle(evaluation.lines[target]);
}

/**
 * The keys after a text change, from the old ones, and the lines to build again:
 * the touched ones. Null when a line the change touched has an id whose title
 * (or whether any line has it) changed: then every line's key is read again.
 */
function keysAfterEdit(
  chips: Chips,
  tr: Transaction,
  before: NoteEvaluation,
  after: NoteEvaluation,
): { keys: (string | null)[]; changed: number[]; owner?: ListOwner<Chips> } | null {
  const oldDoc = tr.startState.doc;
  const newDoc = tr.state.doc;
  const changed = touchedLines(tr.changes, newDoc, "new");
  const ids = new Set<number>();
  for (const i of touchedLines(tr.changes, oldDoc, "old"))
    if (before.lines[i].id !== null) ids.add(before.lines[i].id!);
  for (const i of changed) if (after.lines[i].id !== null) ids.add(after.lines[i].id!);
  for (const id of ids) if (titleOf(before, id) !== titleOf(after, id)) return null;
  const deletedText = () => texts().errors["deleted-line"];
  if (ownsList(chips) && linesStayInPlace(tr.changes, oldDoc, newDoc)) {
    // Every line where it was: the touched lines' keys change in place (no copy of a long note's list).
    const owner = handOver(chips);
    for (const i of changed) chips.keys[i] = chipKey(after, i, deletedText);
    return { keys: chips.keys, changed, owner };
  }
  const map = oldLineIndexes(tr.changes, oldDoc, newDoc);
  return { keys: mappedKeys(chips.keys, map, changed, (i) => chipKey(after, i, deletedText)), changed };
}

export function buildChips(state: EditorState, evaluation: NoteEvaluation): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const { lines } = evaluation;
  const starts = lineStarts(state.doc);
  for (let i = 0; i < lines.length; i++) {
    const calcLine = lines[i];
    if (calcLine.id === null && !calcLine.body.includes("{@")) continue;
    const to = i + 1 < starts.length ? starts[i + 1] - 1 : state.doc.length;
    for (const range of lineChips(evaluation, i, starts[i], to)) builder.add(range.from, range.to, range.value);
  }
  return builder.finish();
}

/** `owner`: whether `keys` is still this value's own. */
type Chips = { decorations: DecorationSet; keys: (string | null)[]; owner: ListOwner<Chips> };

function chipsOf(
  decorations: DecorationSet,
  keys: (string | null)[],
  owner: ListOwner<Chips> = { current: null },
): Chips {
  return owning({ decorations, keys, owner });
}

/** Every line's chips, read again (a note too long to calculate has none). */
function allChips(state: EditorState, evaluation: NoteEvaluation): Chips {
  if (isPlainEvaluation(evaluation)) return chipsOf(Decoration.none, new Array(evaluation.lines.length).fill(null));
  return chipsOf(buildChips(state, evaluation), chipKeys(evaluation));
}

/** Chips and hidden markers, updated only when the evaluation object changes. */
export const referenceChips = StateField.define<Chips>({
  create(state) {
    return allChips(state, state.field(evaluationField));
  },
  update(chips, tr) {
    const evaluation = tr.state.field(evaluationField);
    const before = tr.startState.field(evaluationField);
    if (evaluation === before) {
      if (!tr.docChanged) return chips;
      // The keys go on with the next value (the same list).
      return chipsOf(chips.decorations.map(tr.changes), chips.keys, chips.owner);
    }
    // A note that crossed the size to calculate changed every line's chips, not only the touched ones.
    if (isPlainEvaluation(evaluation) || isPlainEvaluation(before)) return allChips(tr.state, evaluation);
    // A later state took over the keys of this one (two edits made from the same state).
    if (!ownsList(chips)) return allChips(tr.state, evaluation);
    const { doc } = tr.state;
    const build = (i: number, from: number) => lineChips(evaluation, i, from, doc.line(i + 1).to);
    // Typing changes only the touched lines' chips, unless it changed a title that chips show.
    const edited = onlyTextChanged(tr)
      ? keysAfterEdit(chips, tr, tr.startState.field(evaluationField), evaluation)
      : null;
    if (edited) {
      const decorations = updateLines(chips.decorations, tr.changes, doc, edited.changed, build);
      return chipsOf(decorations ?? buildChips(tr.state, evaluation), edited.keys, edited.owner);
    }
    const keys = chipKeys(evaluation);
    const map = oldLineIndexes(tr.changes, tr.startState.doc, doc);
    const decorations =
      updateChangedLines(chips.decorations, tr.changes, doc, map, chips.keys, keys, build) ??
      buildChips(tr.state, evaluation);
    return chipsOf(decorations, keys);
  },
  provide: (field) => EditorView.atomicRanges.of((view) => view.state.field(field).decorations),
});

/** The decorations of `set` that touch `ranges` (sorted and apart), each once. */
function decorationsWithin(set: DecorationSet, ranges: readonly DocRange[]): DecorationSet {
  const found: Range<Decoration>[] = [];
  let seenTo = -1;
  for (const { from, to } of ranges) {
    set.between(from, to, (start, end, value) => {
      // One that starts in the range before was met there.
      if (start > seenTo) found.push(value.range(start, end));
    });
    seenTo = to;
  }
  return Decoration.set(found);
}

/**
 * The chips the view draws: those of the drawn lines and of the selection's lines. The view
 * compares what it draws with what it drew on every update, and walks every replacing
 * decoration to do so; a long note's chips above and below the view stay out of that walk.
 * The cursor still steps over every chip of the note: the atomic ranges are the field's.
 */
const drawnChips = ViewPlugin.fromClass(
  class {
    covered: DocRange[];
    decorations: DecorationSet;

    constructor(view: EditorView) {
      this.covered = rangesToDecorate(view);
      this.decorations = decorationsWithin(view.state.field(referenceChips).decorations, this.covered);
    }

    update(update: ViewUpdate) {
      const chips = update.state.field(referenceChips).decorations;
      if (chips !== update.startState.field(referenceChips).decorations || coverageChanged(update, this.covered)) {
        this.covered = rangesToDecorate(update.view);
        this.decorations = decorationsWithin(chips, this.covered);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** Chips and hidden markers: the field, and the part of it the view draws. */
export const referenceChipsExtension = [referenceChips, drawnChips];
