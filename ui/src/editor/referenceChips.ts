/**
 * Reference tokens shown as chips with the referenced line's title, and line-id
 * markers hidden. Both are atomic: the cursor steps over them in one move.
 */
import { RangeSetBuilder, StateField, type EditorState, type Range } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { findRefTokens, lineTitle, type NoteEvaluation } from "../calc";
import { texts } from "../model/settings";
import { evaluationField } from "./calcState";
import { lineStarts } from "./lineStarts";
import { oldLineIndexes, updateChangedLines } from "./lineUpdates";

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
 * What the chips of each line depend on beyond the line's own text: the
 * titles its tokens show (null for a line without tokens or marker). A line
 * whose text and key stay the same keeps its decorations.
 */
function chipKeys(evaluation: NoteEvaluation): (string | null)[] {
  const { lines, lineById } = evaluation;
  const keys: (string | null)[] = new Array(lines.length);
  let deletedText: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const calcLine = lines[i];
    if (!calcLine.body.includes("{@")) {
      keys[i] = calcLine.id === null ? null : "";
      continue;
    }
    let key = "";
    for (const token of findRefTokens(calcLine.body)) {
      const target = lineById.get(token.id);
      key +=
        target === undefined
          ? `\u0001${(deletedText ??= texts().errors["deleted-line"])}`
          : `\u0000${lineTitle(lines[target])}`;
    }
    keys[i] = key;
  }
  return keys;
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

type Chips = { decorations: DecorationSet; keys: (string | null)[] };

/** Chips and hidden markers, updated only when the evaluation object changes. */
export const referenceChips = StateField.define<Chips>({
  create(state) {
    const evaluation = state.field(evaluationField);
    return { decorations: buildChips(state, evaluation), keys: chipKeys(evaluation) };
  },
  update(chips, tr) {
    const evaluation = tr.state.field(evaluationField);
    if (evaluation === tr.startState.field(evaluationField)) {
      return tr.docChanged ? { decorations: chips.decorations.map(tr.changes), keys: chips.keys } : chips;
    }
    const keys = chipKeys(evaluation);
    const { doc } = tr.state;
    const decorations =
      updateChangedLines(
        chips.decorations,
        tr.changes,
        doc,
        oldLineIndexes(tr.changes, tr.startState.doc, doc),
        chips.keys,
        keys,
        (i, from) => lineChips(evaluation, i, from, doc.line(i + 1).to),
      ) ?? buildChips(tr.state, evaluation);
    return { decorations, keys };
  },
  provide: (field) => [
    EditorView.decorations.from(field, (chips) => chips.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(field).decorations),
  ],
});
