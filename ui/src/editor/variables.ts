/**
 * Variables: named value lines whose marker says "var". Their names are
 * underlined and can be dragged into another line, which inserts a reference;
 * the cursor's line offers a pill that makes it a variable.
 */
import {
  EditorSelection,
  RangeSetBuilder,
  StateField,
  type EditorState,
  type Range,
  type Transaction,
} from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { refToken, type CalcLine } from "../calc";
import { texts } from "../model/settings";
import { evaluationField, isPlainEvaluation } from "./calcState";
import { canMakeVariable, makeVariable } from "./lineIds";
import { lineStarts } from "./lineStarts";
import { touchedLines, updateLines } from "./lineUpdates";

/** How far the pointer must travel before a press on a name becomes a drag. */
const DRAG_THRESHOLD_PX = 4;
/** Where the ghost sits relative to the pointer, so it never hides the drop point. */
const GHOST_OFFSET_PX = 8;

class MakeVariablePill extends WidgetType {
  constructor(
    readonly label: string,
    readonly hint: string,
  ) {
    super();
  }

  // Compared by its texts, so a new interface language redraws it.
  eq(other: MakeVariablePill) {
    return other.label === this.label && other.hint === this.hint;
  }

  toDOM(view: EditorView) {
    const pill = document.createElement("button");
    pill.type = "button";
    pill.className = "cm-make-var";
    pill.textContent = this.label;
    pill.title = this.hint;
    pill.addEventListener("mousedown", (event) => {
      event.preventDefault();
      const pos = view.posAtDOM(pill);
      makeVariable(view, view.state.doc.lineAt(pos).number - 1);
    });
    return pill;
  }

  ignoreEvent() {
    return true;
  }
}

type VariableKey = string | null;
type Variables = { decorations: DecorationSet; hint: string };

/** What line `index` shows: its variable's name range, the pill, or nothing. */
function variableKey(state: EditorState, lines: readonly CalcLine[], index: number, cursorLine: number): VariableKey {
  const calcLine = lines[index];
  if (!calcLine.labelRange) return null;
  if (calcLine.isVar && calcLine.id !== null)
    return `${calcLine.id}:${calcLine.labelRange.from}:${calcLine.labelRange.to}`;
  return index === cursorLine && canMakeVariable(state, index) ? "pill" : null;
}

function variableRanges(
  state: EditorState,
  index: number,
  from: number,
  key: VariableKey,
  hint: string,
): Range<Decoration>[] {
  if (key === null) return [];
  const calcLine = state.field(evaluationField).lines[index];
  if (key === "pill") {
    const end = from + calcLine.body.length;
    const t = texts().editor;
    return [
      Decoration.widget({ widget: new MakeVariablePill(t.makeVariable, t.makeVariableHint), side: 1 }).range(end),
    ];
  }
  const mark = Decoration.mark({ class: "cm-var", attributes: { "data-var-id": String(calcLine.id), title: hint } });
  return [mark.range(from + calcLine.labelRange!.from, from + calcLine.labelRange!.to)];
}

function cursorLineOf(state: EditorState): number {
  return state.doc.lineAt(state.selection.main.head).number - 1;
}

function buildVariables(state: EditorState): Variables {
  const cursorLine = cursorLineOf(state);
  const builder = new RangeSetBuilder<Decoration>();
  const hint = texts().editor.variableHint;
  const evaluation = state.field(evaluationField);
  // A note too long to calculate has no variables (and no pill).
  if (isPlainEvaluation(evaluation)) return { decorations: Decoration.none, hint };
  const starts = lineStarts(state.doc);
  const { lines } = evaluation;
  for (let i = 0; i < lines.length; i++) {
    const key = variableKey(state, lines, i, cursorLine);
    for (const range of variableRanges(state, i, starts[i], key, hint)) builder.add(range.from, range.to, range.value);
  }
  return { decorations: builder.finish(), hint };
}

function cursorLineMoved(tr: Transaction): boolean {
  if (!tr.selection) return false;
  const before = tr.startState.doc.lineAt(tr.startState.selection.main.head).number;
  return tr.state.doc.lineAt(tr.state.selection.main.head).number !== before;
}

const variableDecorations = StateField.define<Variables>({
  create: buildVariables,
  update(variables, tr) {
    if (
      !tr.docChanged &&
      tr.state.field(evaluationField) === tr.startState.field(evaluationField) &&
      !cursorLineMoved(tr)
    ) {
      return variables;
    }
    const { state } = tr;
    const hint = texts().editor.variableHint;
    if (hint !== variables.hint) return buildVariables(state);
    // A note that crossed the size to calculate changed every line's variables, not only the touched ones.
    if (isPlainEvaluation(state.field(evaluationField)) !== isPlainEvaluation(tr.startState.field(evaluationField))) {
      return buildVariables(state);
    }
    const cursorLine = cursorLineOf(state);
    const { lines } = state.field(evaluationField);
    // A line's key follows from its own text, and on the cursor's line (before
    // and after) from its result too: only those lines are read again.
    const fresh = tr.docChanged ? touchedLines(tr.changes, state.doc, "new") : [];
    const cursorBefore = state.doc.lineAt(tr.changes.mapPos(tr.startState.selection.main.head)).number - 1;
    for (const line of [cursorLine, cursorBefore]) if (!fresh.includes(line)) fresh.push(line);
    fresh.sort((a, b) => a - b);
    const decorations = updateLines(variables.decorations, tr.changes, state.doc, fresh, (i, from) =>
      variableRanges(state, i, from, variableKey(state, lines, i, cursorLine), hint),
    );
    return decorations ? { decorations, hint } : buildVariables(state);
  },
  provide: (field) => EditorView.decorations.from(field, (variables) => variables.decorations),
});

/** Inserts the variable's token at `pos`, unless that is on the variable's own line. */
export function dropVariable(view: EditorView, id: number, pos: number): boolean {
  const { state } = view;
  const source = state.field(evaluationField).lineById.get(id);
  if (source === undefined || state.doc.lineAt(pos).number - 1 === source) return false;
  const token = refToken(id);
  view.dispatch({
    changes: { from: pos, insert: token },
    selection: EditorSelection.cursor(pos + token.length),
    userEvent: "input.drop",
  });
  return true;
}

function startVariableDrag(view: EditorView, event: MouseEvent, name: HTMLElement): void {
  const id = Number(name.dataset.varId);
  const startX = event.clientX;
  const startY = event.clientY;
  let ghost: HTMLElement | null = null;
  const body = view.dom.ownerDocument.body;
  const win = view.dom.ownerDocument.defaultView ?? window;

  const endDrag = () => {
    ghost?.remove();
    ghost = null;
    body.classList.remove("is-dragging-var");
  };

  const move = (e: MouseEvent) => {
    if (!ghost) {
      if (Math.hypot(e.clientX - startX, e.clientY - startY) < DRAG_THRESHOLD_PX) return;
      ghost = document.createElement("span");
      ghost.className = "cm-chip cm-drag-ghost";
      ghost.textContent = name.textContent;
      body.appendChild(ghost);
      body.classList.add("is-dragging-var");
    }
    if (!view.dom.isConnected) return;
    ghost.style.left = `${e.clientX + GHOST_OFFSET_PX}px`;
    ghost.style.top = `${e.clientY + GHOST_OFFSET_PX}px`;
    const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
    if (pos !== null) view.dispatch({ selection: EditorSelection.cursor(pos) });
  };

  const release = (e: MouseEvent) => {
    win.removeEventListener("mousemove", move);
    win.removeEventListener("mouseup", release);
    const dragged = ghost !== null;
    endDrag();
    if (!view.dom.isConnected) return;
    const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
    if (dragged) {
      if (pos !== null) dropVariable(view, id, pos);
    } else if (pos !== null) {
      view.dispatch({ selection: EditorSelection.cursor(pos) });
    }
    view.focus();
  };

  win.addEventListener("mousemove", move);
  win.addEventListener("mouseup", release);
}

const variableDrag = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return false;
    const name = (event.target as Element | null)?.closest?.(".cm-var");
    if (!(name instanceof HTMLElement) || !view.contentDOM.contains(name)) return false;
    event.preventDefault();
    startVariableDrag(view, event, name);
    return true;
  },
});

export const variablesExtension = [variableDecorations, variableDrag];
