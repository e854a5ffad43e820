/**
 * Reference tokens shown as chips with the referenced line's title, and line-id
 * markers hidden. Both are atomic: the cursor steps over them in one move.
 */
import { RangeSetBuilder, StateField, type EditorState } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { findRefTokens, lineTitle, type NoteEvaluation } from "../calc";
import { texts } from "../settings";
import { evaluationField } from "./calcState";
import { lineStarts } from "./lineStarts";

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

export function buildChips(state: EditorState, evaluation: NoteEvaluation): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const { lines, lineById } = evaluation;
  const starts = lineStarts(state.doc);
  let deletedText: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const calcLine = lines[i];
    const hasTokens = calcLine.body.includes("{@");
    if (!hasTokens && calcLine.id === null) continue;
    const from = starts[i];
    for (const token of hasTokens ? findRefTokens(calcLine.body) : []) {
      const target = lineById.get(token.id);
      const widget =
        target === undefined
          ? new ChipWidget((deletedText ??= texts().errors["deleted-line"]), true)
          : new ChipWidget(lineTitle(lines[target]), false);
      builder.add(from + token.from, from + token.to, Decoration.replace({ widget }));
    }
    if (calcLine.id !== null) {
      const end = i + 1 < starts.length ? starts[i + 1] - 1 : state.doc.length;
      if (end > from + calcLine.body.length) builder.add(from + calcLine.body.length, end, hiddenMarker);
    }
  }
  return builder.finish();
}

/** Chips and hidden markers, rebuilt only when the evaluation object changes. */
export const referenceChips = StateField.define<DecorationSet>({
  create: (state) => buildChips(state, state.field(evaluationField)),
  update(chips, tr) {
    const evaluation = tr.state.field(evaluationField);
    if (evaluation === tr.startState.field(evaluationField)) return chips.map(tr.changes);
    return buildChips(tr.state, evaluation);
  },
  provide: (field) => [
    EditorView.decorations.from(field),
    EditorView.atomicRanges.of((view) => view.state.field(field)),
  ],
});
