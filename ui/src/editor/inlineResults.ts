/**
 * Calculation lines carry their result in attributes that the style sheet
 * paints after the line's end; a press on that painted result copies it, or
 * with Cmd/Ctrl inserts a reference to the line.
 */
import { RangeSetBuilder, StateField, type EditorState } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { isPlainNumber, type NoteEvaluation } from "../calc";
import { texts } from "../model/settings";
import { copyWithFlash } from "../kit";
import { evaluationField, isPlainEvaluation } from "./calcState";
import { lineStarts } from "./lineStarts";
import { insertReference } from "./lineIds";
import { oldLineIndexes, updateChangedLines } from "./lineUpdates";

/** The text the style sheet paints in front of a value. */
export const RESULT_PREFIX = "  = ";
/** Slack around the painted result, in px, so a press on the line's last letter stays a cursor placement. */
const ZONE_GAP_PX = 2;
const ZONE_TAIL_PX = 4;

export function resultAttributes(
  evaluation: NoteEvaluation,
  index: number,
  errors = texts().errors,
): Record<string, string> | null {
  const result = evaluation.results[index];
  if (result.kind === "text") return null;
  if (result.kind === "error") return { "data-result": errors[result.code], spellcheck: "false" };
  const attributes: Record<string, string> = {
    "data-result": result.value,
    "data-copy": result.copy,
    spellcheck: "false",
  };
  const line = evaluation.lines[index];
  if (line.label !== null && isPlainNumber(line.expr)) attributes["data-plain"] = "";
  return attributes;
}

type Errors = ReturnType<typeof texts>["errors"];
type CachedLine = { errors: unknown; plain: boolean; decoration: Decoration };

// The calculator hands out the same result object for an unchanged line (its
// expression cache), so the line's decoration can be kept with it: a keystroke
// then builds new decorations only for the lines whose results changed, and
// the view finds the others equal at once.
const decorationCache = new WeakMap<object, CachedLine>();

/**
 * The decoration of line `index`. Lines whose results depend on other lines
 * (sums, references) get new result objects on every evaluation; `previous`,
 * the line's old decoration, is kept when it shows the same.
 */
function resultLine(evaluation: NoteEvaluation, index: number, errors: Errors, previous: Decoration | null = null) {
  const result = evaluation.results[index];
  if (result.kind === "text") return null;
  const line = evaluation.lines[index];
  const plain = result.kind === "value" && line.label !== null && isPlainNumber(line.expr);
  const cached = decorationCache.get(result);
  if (cached && cached.errors === errors && cached.plain === plain) return cached.decoration;
  // A sum's result object is new on every evaluation: keep its old decoration
  // without caching each new object.
  if (previous && showsSame(previous, result, plain, errors)) return previous;
  const attributes = resultAttributes(evaluation, index, errors);
  if (!attributes) return null;
  const decoration = Decoration.line({ class: "cm-calc-line", attributes });
  decorationCache.set(result, { errors, plain, decoration });
  return decoration;
}

/** Whether `decoration` already shows `result` as `resultAttributes` would. */
function showsSame(decoration: Decoration, result: NoteEvaluation["results"][number], plain: boolean, errors: Errors) {
  const shown = decoration.spec.attributes as Record<string, string>;
  if (result.kind === "error") return shown["data-result"] === errors[result.code] && shown["data-copy"] === undefined;
  if (result.kind !== "value") return false;
  return shown["data-result"] === result.value && shown["data-copy"] === result.copy && "data-plain" in shown === plain;
}

type ResultLines = {
  decorations: DecorationSet;
  keys: (Decoration | null)[];
  evaluation: NoteEvaluation;
  errors: Errors;
};

/**
 * Each line's decoration; a line that kept its place, result object and text
 * (`map` gives its old index) keeps its old decoration without a lookup.
 */
function lineDecorations(evaluation: NoteEvaluation, errors: Errors, previous?: ResultLines, map?: Int32Array) {
  const { results, lines } = evaluation;
  const keys: (Decoration | null)[] = new Array(results.length);
  const reuse = previous && map && previous.errors === errors ? previous : null;
  for (let i = 0; i < results.length; i++) {
    const old = reuse ? map![i] : -1;
    const oldLine = old >= 0 ? reuse!.evaluation.lines[old] : null;
    if (
      oldLine &&
      reuse!.evaluation.results[old] === results[i] &&
      (oldLine === lines[i] || (oldLine.label === lines[i].label && oldLine.expr === lines[i].expr))
    ) {
      keys[i] = reuse!.keys[old];
    } else {
      keys[i] = resultLine(evaluation, i, errors, old >= 0 ? reuse!.keys[old] : null);
    }
  }
  return keys;
}

function buildResults(state: EditorState, keys: (Decoration | null)[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const starts = lineStarts(state.doc);
  for (let i = 0; i < keys.length; i++) {
    const decoration = keys[i];
    if (decoration) builder.add(starts[i], starts[i], decoration);
  }
  return builder.finish();
}

/** The lines of a note too long to calculate: none has a result. */
function plainLines(evaluation: NoteEvaluation, errors: Errors): ResultLines {
  return { decorations: Decoration.none, keys: new Array(evaluation.lines.length).fill(null), evaluation, errors };
}

const resultLines = StateField.define<ResultLines>({
  create(state) {
    const evaluation = state.field(evaluationField);
    const errors = texts().errors;
    if (isPlainEvaluation(evaluation)) return plainLines(evaluation, errors);
    const keys = lineDecorations(evaluation, errors);
    return { decorations: buildResults(state, keys), keys, evaluation, errors };
  },
  update(lines, tr) {
    const evaluation = tr.state.field(evaluationField);
    if (evaluation === tr.startState.field(evaluationField)) return lines;
    const errors = texts().errors;
    if (isPlainEvaluation(evaluation)) return plainLines(evaluation, errors);
    const map = oldLineIndexes(tr.changes, tr.startState.doc, tr.state.doc);
    const keys = lineDecorations(evaluation, errors, lines, map);
    const decorations =
      updateChangedLines(lines.decorations, tr.changes, tr.state.doc, map, lines.keys, keys, (i, from) => {
        const decoration = keys[i];
        return decoration ? [decoration.range(from)] : [];
      }) ?? buildResults(tr.state, keys);
    return { decorations, keys, evaluation, errors };
  },
  provide: (field) => EditorView.decorations.from(field, (lines) => lines.decorations),
});

let measureContext: CanvasRenderingContext2D | null | undefined;

function textWidth(text: string, element: Element): number {
  if (measureContext === undefined) {
    try {
      measureContext = document.createElement("canvas").getContext("2d");
    } catch {
      measureContext = null;
    }
  }
  if (!measureContext) return 0;
  measureContext.font = getComputedStyle(element).font;
  return measureContext.measureText(text).width;
}

/** Whether the press at (x, y) falls on the result painted after `lineEl`, whose document line ends at `end`. */
function inResultZone(view: EditorView, lineEl: HTMLElement, end: number, x: number, y: number): boolean {
  const coords = view.coordsAtPos(end, -1);
  if (!coords || y < coords.top - ZONE_GAP_PX) return false;
  const width = textWidth(RESULT_PREFIX + (lineEl.dataset.result ?? ""), lineEl);
  return x > coords.right + ZONE_GAP_PX && x <= coords.right + width + ZONE_TAIL_PX;
}

const resultClick = EditorView.domEventHandlers({
  mousedown(event, view) {
    const lineEl = (event.target as Element | null)?.closest?.(".cm-line");
    if (!(lineEl instanceof HTMLElement) || lineEl.dataset.copy === undefined) return false;
    const line = view.state.doc.lineAt(view.posAtDOM(lineEl));
    if (!inResultZone(view, lineEl, line.to, event.clientX, event.clientY)) return false;
    event.preventDefault();
    if (event.metaKey || event.ctrlKey) insertReference(view, line.number - 1);
    else copyWithFlash(lineEl, lineEl.dataset.copy);
    return true;
  },
});

export const inlineResults = [resultLines, resultClick];
