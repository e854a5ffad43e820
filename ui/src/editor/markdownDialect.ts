/**
 * The notes' Markdown: GFM with subscript, superscript and emoji, without
 * Setext headings, plus three marks of its own (underline, highlight and
 * coloured text). Every reader and writer of notes uses these definitions.
 */
import { markdownLanguage } from "@codemirror/lang-markdown";
import type { DelimiterType, InlineContext, MarkdownConfig, MarkdownParser } from "@lezer/markdown";

export const textColors = ["gray", "red", "orange", "yellow", "green", "blue", "purple"] as const;

export type TextColorName = (typeof textColors)[number];

/** The colour HTML copies write for each palette name. */
export const textColorHex: Readonly<Record<TextColorName, string>> = Object.freeze({
  gray: "#787774",
  red: "#d1352b",
  orange: "#d9730d",
  yellow: "#b8860b",
  green: "#2e8b57",
  blue: "#2f6fd6",
  purple: "#8a4fc7",
});

export type MarkerPair = { open: string; close: string };

export const underlineMarkers: MarkerPair = Object.freeze({ open: "<u>", close: "</u>" });
export const highlightMarkers: MarkerPair = Object.freeze({ open: "==", close: "==" });

export function colorMarkers(color: TextColorName): MarkerPair {
  return { open: `<span style="color:${color}">`, close: "</span>" };
}

export function isTextColorName(name: string): name is TextColorName {
  return (textColors as readonly string[]).includes(name);
}

// The opening colour tag as read: the written form, but with any whitespace
// after "color:" and one optional ";" after the name.
const openColorTag = /^<span style="color:\s*([a-z]+);?">/;
/** Longest opening colour tag the parser looks at; a longer one is plain HTML. */
const COLOR_TAG_WINDOW = 40;

/** The palette colour an opening colour tag names, or undefined. */
export function colorOfTag(tag: string): TextColorName | undefined {
  const name = openColorTag.exec(tag)?.[1];
  return name !== undefined && isTextColorName(name) ? name : undefined;
}

const LT = 60;
const EQ = 61;
const STAR = 42;

const underlineDelimiter: DelimiterType = { resolve: "Underline", mark: "UnderlineMark" };
const colorDelimiter: DelimiterType = { resolve: "TextColor", mark: "ColorMark" };
const highlightDelimiter: DelimiterType = { resolve: "Highlight", mark: "HighlightMark" };

const isSpace = (ch: number) => ch === 32 || ch === 9 || ch === 10 || ch === 13 || ch === 12 || ch === 11;

function parseUnderline(cx: InlineContext, next: number, pos: number): number {
  if (next !== LT) return -1;
  const head = cx.slice(pos, Math.min(pos + 4, cx.end));
  if (head.startsWith("<u>")) return cx.addDelimiter(underlineDelimiter, pos, pos + 3, true, false);
  if (head === "</u>") return cx.addDelimiter(underlineDelimiter, pos, pos + 4, false, true);
  return -1;
}

function parseColor(cx: InlineContext, next: number, pos: number): number {
  if (next !== LT) return -1;
  const head = cx.slice(pos, Math.min(pos + COLOR_TAG_WINDOW, cx.end));
  const open = openColorTag.exec(head);
  if (open && isTextColorName(open[1])) return cx.addDelimiter(colorDelimiter, pos, pos + open[0].length, true, false);
  if (head.startsWith("</span>")) return cx.addDelimiter(colorDelimiter, pos, pos + 7, false, true);
  return -1;
}

function parseHighlight(cx: InlineContext, next: number, pos: number): number {
  if (next !== EQ || cx.char(pos + 1) !== EQ || cx.char(pos + 2) === EQ) return -1;
  const after = pos + 2 < cx.end ? cx.char(pos + 2) : -1;
  const before = pos > cx.offset ? cx.char(pos - 1) : -1;
  const canOpen = after >= 0 && !isSpace(after);
  const canClose = before >= 0 && !isSpace(before);
  return cx.addDelimiter(highlightDelimiter, pos, pos + 2, canOpen, canClose);
}

const isDigit = (ch: string) => ch.length === 1 && ch >= "0" && ch <= "9";

/**
 * A run of "*" with a digit on both sides is a multiplication sign: it is
 * taken as plain text before the emphasis parser could pair it, so "2*3*4"
 * or two lines "milk 2*45" never hide their signs.
 */
function parseDigitStar(cx: InlineContext, next: number, pos: number): number {
  if (next !== STAR) return -1;
  let end = pos + 1;
  while (cx.char(end) === STAR) end++;
  return isDigit(cx.slice(pos - 1, pos)) && isDigit(cx.slice(end, end + 1)) ? end : -1;
}

/** Turns the GFM parser into the notes' dialect. */
export const noteMarkdownExtension: MarkdownConfig = {
  remove: ["SetextHeading"],
  defineNodes: ["Underline", "UnderlineMark", "TextColor", "ColorMark", "Highlight", "HighlightMark"],
  parseInline: [
    { name: "DigitStar", parse: parseDigitStar, before: "Emphasis" },
    { name: "Underline", parse: parseUnderline, before: "HTMLTag" },
    { name: "TextColor", parse: parseColor, before: "HTMLTag" },
    { name: "Highlight", parse: parseHighlight, after: "Emphasis" },
  ],
};

/**
 * The parser for notes outside the editor (clipboard): the editor's GFM base
 * language's parser with the dialect, the same configuration the editor uses.
 */
export const notesMarkdownParser: MarkdownParser = (markdownLanguage.parser as MarkdownParser).configure(
  noteMarkdownExtension,
);
