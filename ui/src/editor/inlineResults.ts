/**
 * Calculation lines carry their result in attributes that the style sheet
 * paints after the line's end; a press on that painted result copies it, or
 * with Cmd/Ctrl inserts a reference to the line.
 */
import { RangeSetBuilder, StateField, type EditorState, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { isPlainNumber, linesChangedSince, type NoteEvaluation } from "../calc";
import { texts } from "../model/settings";
import { copyWithFlash } from "../kit";
import { evaluationField, isPlainEvaluation } from "./calcState";
import { lineStarts } from "./lineStarts";
import { insertReference } from "./lineIds";
import {
  handOver,
  linesStayInPlace,
  oldLineIndexes,
  owning,
  ownsList,
  touchedLines,
  updateChangedLines,
  updateLines,
  type ListOwner,
} from "./lineUpdates";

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
  /** Whether `keys` is still this value's own. */
  owner: ListOwner<ResultLines>;
};

function resultLines(
  decorations: DecorationSet,
  keys: (Decoration | null)[],
  evaluation: NoteEvaluation,
  errors: Errors,
  owner: ListOwner<ResultLines> = { current: null },
): ResultLines {
  return owning({ decorations, keys, evaluation, errors, owner });
}

/** The same line shows the same result: the same result object and the same label and expression. */
function sameLine(before: NoteEvaluation, after: NoteEvaluation, i: number): boolean {
  const oldLine = before.lines[i];
  const line = after.lines[i];
  return (
    before.results[i] === after.results[i] &&
    (oldLine === line || (oldLine.label === line.label && oldLine.expr === line.expr))
  );
}

/**
 * After typing inside lines: only the lines the calculator computed again can show
 * something new, so only they are looked at, and the list of keys is changed in place.
 * Null when the evaluation came otherwise, or `lines` no longer owns its keys.
 */
function afterTyping(lines: ResultLines, tr: Transaction, evaluation: NoteEvaluation, errors: Errors) {
  if (lines.errors !== errors || !ownsList(lines)) return null;
  const changed = linesChangedSince(evaluation, lines.evaluation);
  if (changed === undefined || !linesStayInPlace(tr.changes, tr.startState.doc, tr.state.doc)) return null;
  const before = lines.evaluation;
  const { keys } = lines;
  const owner = handOver(lines);
  const touched = new Set(touchedLines(tr.changes, tr.state.doc, "new"));
  const rebuilt: number[] = [];
  for (const i of changed) {
    const old = keys[i];
    // A touched line is built anew, as a line whose place is unknown would be.
    const key = touched.has(i)
      ? resultLine(evaluation, i, errors)
      : sameLine(before, evaluation, i)
        ? old
        : resultLine(evaluation, i, errors, old);
    if (touched.has(i) || key !== old) rebuilt.push(i);
    keys[i] = key;
  }
  const decorations =
    updateLines(lines.decorations, tr.changes, tr.state.doc, rebuilt, (i, from) => {
      const decoration = keys[i];
      return decoration ? [decoration.range(from)] : [];
    }) ?? buildResults(tr.state, keys);
  return resultLines(decorations, keys, evaluation, errors, owner);
}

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
  return resultLines(Decoration.none, new Array(evaluation.lines.length).fill(null), evaluation, errors);
}

/** Every line's result read again. */
function allResults(state: EditorState, evaluation: NoteEvaluation, errors: Errors): ResultLines {
  if (isPlainEvaluation(evaluation)) return plainLines(evaluation, errors);
  const keys = lineDecorations(evaluation, errors);
  return resultLines(buildResults(state, keys), keys, evaluation, errors);
}

const resultLinesField = StateField.define<ResultLines>({
  create(state) {
    return allResults(state, state.field(evaluationField), texts().errors);
  },
  update(lines, tr) {
    const evaluation = tr.state.field(evaluationField);
    if (evaluation === tr.startState.field(evaluationField)) return lines;
    const errors = texts().errors;
    if (isPlainEvaluation(evaluation)) return plainLines(evaluation, errors);
    const typed = afterTyping(lines, tr, evaluation, errors);
    if (typed) return typed;
    // A later state took over the keys of this one (two edits made from the same state).
    if (!ownsList(lines)) return allResults(tr.state, evaluation, errors);
    const map = oldLineIndexes(tr.changes, tr.startState.doc, tr.state.doc);
    const keys = lineDecorations(evaluation, errors, lines, map);
    const decorations =
      updateChangedLines(lines.decorations, tr.changes, tr.state.doc, map, lines.keys, keys, (i, from) => {
        const decoration = keys[i];
        return decoration ? [decoration.range(from)] : [];
      }) ?? buildResults(tr.state, keys);
    return resultLines(decorations, keys, evaluation, errors);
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

export const inlineResults = [resultLinesField, resultClick];
