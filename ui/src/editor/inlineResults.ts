/**
 * Calculation lines carry their result in attributes that the style sheet
 * paints after the line's end; a press on that painted result copies it, or
 * with Cmd/Ctrl inserts a reference to the line.
 */
import { RangeSetBuilder, StateField, type EditorState } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { isPlainNumber, type NoteEvaluation } from "../calc";
import { texts } from "../settings";
import { copyWithFlash } from "../shell/kit";
import { evaluationField } from "./calcState";
import { lineStarts } from "./lineStarts";
import { insertReference } from "./lineIds";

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
  const attributes: Record<string, string> = { "data-result": result.value, "data-copy": result.copy, spellcheck: "false" };
  const line = evaluation.lines[index];
  if (line.label !== null && isPlainNumber(line.expr)) attributes["data-plain"] = "";
  return attributes;
}

type CachedLine = { errors: unknown; plain: boolean; decoration: Decoration };

// The calculator hands out the same result object for an unchanged line (its
// expression cache), so the line's decoration can be kept with it: a keystroke
// then builds new decorations only for the lines whose results changed, and
// the view finds the others equal at once.
const decorationCache = new WeakMap<object, CachedLine>();

function resultLine(evaluation: NoteEvaluation, index: number, errors: ReturnType<typeof texts>["errors"]) {
  const result = evaluation.results[index];
  if (result.kind === "text") return null;
  const line = evaluation.lines[index];
  const plain = result.kind === "value" && line.label !== null && isPlainNumber(line.expr);
  const cached = decorationCache.get(result);
  if (cached && cached.errors === errors && cached.plain === plain) return cached.decoration;
  const attributes = resultAttributes(evaluation, index, errors);
  if (!attributes) return null;
  const decoration = Decoration.line({ class: "cm-calc-line", attributes });
  decorationCache.set(result, { errors, plain, decoration });
  return decoration;
}

function buildResults(state: EditorState, evaluation: NoteEvaluation): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const starts = lineStarts(state.doc);
  const errors = texts().errors;
  for (let i = 0; i < evaluation.results.length; i++) {
    const decoration = resultLine(evaluation, i, errors);
    if (decoration) builder.add(starts[i], starts[i], decoration);
  }
  return builder.finish();
}

const resultLines = StateField.define<DecorationSet>({
  create: (state) => buildResults(state, state.field(evaluationField)),
  update(lines, tr) {
    const evaluation = tr.state.field(evaluationField);
    if (evaluation === tr.startState.field(evaluationField)) return lines;
    return buildResults(tr.state, evaluation);
  },
  provide: (field) => EditorView.decorations.from(field),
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
