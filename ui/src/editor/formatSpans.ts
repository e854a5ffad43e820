/**
 * Formatted spans as the syntax tree has them. A calculation line is code:
 * no span is ever found there, even where the parser sees emphasis in 2*3*4.
 */
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { Tree } from "@lezer/common";
import type { EditorState } from "@codemirror/state";
import { evaluationField } from "./calcState";
import type { MarkedSpan } from "./formatText";

export type FormatId = "bold" | "italic" | "strike" | "code" | "underline" | "highlight" | "color";

/** The syntax node that carries each inline format. */
export const formatNodes: Readonly<Record<FormatId, string>> = Object.freeze({
  bold: "StrongEmphasis",
  italic: "Emphasis",
  strike: "Strikethrough",
  code: "InlineCode",
  underline: "Underline",
  highlight: "Highlight",
  color: "TextColor",
});

export const formatIds = Object.keys(formatNodes) as FormatId[];

const formatOfNode = new Map(formatIds.map((id) => [formatNodes[id], id]));

export type FormatSpan = MarkedSpan & { format: FormatId };

/** Longest wait for the parser to reach a place the formatting reads, in ms. */
const PARSE_WAIT_MS = 50;

/**
 * The syntax tree parsed at least up to `pos`. The parser works in time
 * slices, so on a busy machine the tree can stop short of a place that was
 * just typed; the formatting must not take markers for plain text there.
 */
export function treeUpTo(state: EditorState, pos: number): Tree {
  return ensureSyntaxTree(state, pos, PARSE_WAIT_MS) ?? syntaxTree(state);
}

/** The line (0-based index) holding `pos` is a calculation line: its result is not text. */
export function isCalculationLineAt(state: EditorState, pos: number): boolean {
  const evaluation = state.field(evaluationField, false);
  if (!evaluation) return false;
  const result = evaluation.results[state.doc.lineAt(pos).number - 1];
  return result !== undefined && result.kind !== "text";
}

function collectSpans(state: EditorState, formats: ReadonlySet<string>, from: number, to: number): FormatSpan[] {
  const start = state.doc.lineAt(from).from;
  const end = state.doc.lineAt(to).to;
  const spans: FormatSpan[] = [];
  const calcLines = new Map<number, boolean>();
  const onCalcLine = (pos: number) => {
    const n = state.doc.lineAt(pos).number;
    let calc = calcLines.get(n);
    if (calc === undefined) calcLines.set(n, (calc = isCalculationLineAt(state, pos)));
    return calc;
  };
  treeUpTo(state, end).iterate({
    from: start,
    to: end,
    enter(ref) {
      if (!formats.has(ref.name) || ref.to < start || ref.from > end) return;
      const node = ref.node;
      const first = node.firstChild;
      const last = node.lastChild;
      if (!first || !last || first.from === last.from) return;
      if (onCalcLine(node.from)) return;
      spans.push({
        from: node.from,
        to: node.to,
        open: first.to - first.from,
        close: last.to - last.from,
        format: formatOfNode.get(ref.name)!,
      });
    },
  });
  return spans;
}

/** The spans of one format on the whole lines from `from` to `to`, enclosing spans first. */
export function formatSpans(state: EditorState, format: FormatId, from: number, to: number): FormatSpan[] {
  return collectSpans(state, new Set([formatNodes[format]]), from, to);
}

const allFormatNodes = new Set(Object.values(formatNodes));

/** The spans of all seven formats on the whole lines from `from` to `to`. */
export function allFormatSpans(state: EditorState, from: number, to: number): FormatSpan[] {
  return collectSpans(state, allFormatNodes, from, to);
}

const continuingFormats = new Set(formatIds.filter((id) => id !== "code").map((id) => formatNodes[id]));

/**
 * The spans (not code) with content that end at `pos`, or, when `pos` ends its
 * line, just before the blanks in front of it. Typing there continues them.
 */
export function spansEndingAt(state: EditorState, pos: number): FormatSpan[] {
  if (isCalculationLineAt(state, pos)) return [];
  const line = state.doc.lineAt(pos);
  let p = pos;
  while (p > line.from && /[ \t]/.test(line.text[p - 1 - line.from])) p--;
  const ends = new Set([pos]);
  if (pos === line.to && p < pos) ends.add(p);
  return collectSpans(state, continuingFormats, line.from, line.to).filter(
    (s) => ends.has(s.to) && s.to - s.close > s.from + s.open,
  );
}
