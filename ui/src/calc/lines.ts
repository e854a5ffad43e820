/**
 * What a line of a note is to the calculator: its id marker, its name, its
 * expression and the lines it refers to; plus the small text formats through
 * which lines point at each other (the line-id marker "<!--#7-->" at the end of
 * a line and the reference token "{@7}" in an expression) and the aggregate
 * words. Offsets are UTF-16 code units, as the editor counts positions.
 */
import { stripAttachmentLinks } from "./attachments";

export type CalcLine = {
  /** Number of the line-id marker ending the line, or null. */
  id: number | null;
  /** The line without its end marker (and without the white space before it). */
  body: string;
  /** The line's name without emphasis characters, or null. */
  label: string | null;
  /** Where the raw name stands in the line. */
  labelRange: { from: number; to: number } | null;
  /** The marker says "var" and the line has a name. */
  isVar: boolean;
  /** The text the calculator evaluates; may be empty. */
  expr: string;
  /** Ids of the reference tokens in `expr`, in order, repeats kept. */
  refs: number[];
};

export type RefToken = { id: number; from: number; to: number };

export type AggregateName = "sum" | "avg" | "prev" | "total";

/** The nine aggregate words, lower case, with their canonical names. */
export const aggregateWords: ReadonlyMap<string, AggregateName> = new Map<string, AggregateName>([
  ["sum", "sum"],
  ["сумма", "sum"],
  ["avg", "avg"],
  ["average", "avg"],
  ["среднее", "avg"],
  ["prev", "prev"],
  ["пред", "prev"],
  ["total", "total"],
  ["итого", "total"],
]);

// The comment alone; the white space in front of it is found by walking back,
// which keeps lines full of blanks from making the search quadratic.
const MARKER_AT_END = /<!--#(\d+)( var)?-->\s*$/;
const MARKER_ANYWHERE = /<!--#(\d+)( var)?-->/g;
const REF_TOKEN = /\{@(\d+)\}/g;
const LINE_PREFIX = /^\s*(?:#{1,6}\s+|(?:\d+[.)](?=\s|$)|[-*•+](?=\s))\s*(?:\[[ xX]\]\s*)?)/;
const LETTER = /\p{L}/u;
const WHITE = /\s/;
const EMPHASIS = /[*_~`]/g;
// The nine words as whole words (no letter, digit or "_" on either side). Case
// folding may let a look-alike through ("ſum"), so every match is checked again
// against the table after lower-casing; the "(" test comes after.
const AGGREGATE_WORD = /(?<![\p{L}\p{N}_])(?:sum|сумма|avg|average|среднее|prev|пред|total|итого)(?![\p{L}\p{N}_])/giu;
// A quick test that most lines fail: the word pattern above is slow to scan.
const MAY_HOLD_AGGREGATE = /sum|сумма|avg|average|среднее|prev|пред|total|итого/i;

function whiteStart(text: string, end: number, limit = 0): number {
  let i = end;
  while (i > limit && WHITE.test(text[i - 1])) i--;
  return i;
}

/** Where the end marker (with the white space before it) begins, or null. */
export function markerOffset(text: string): number | null {
  const m = MARKER_AT_END.exec(text);
  return m ? whiteStart(text, m.index) : null;
}

/** The marker text for a line id, with its leading blank. */
export function lineMarker(id: number, isVar = false): string {
  return ` <!--#${id}${isVar ? " var" : ""}-->`;
}

/** The reference token for a line id. */
export function refToken(id: number): string {
  return `{@${id}}`;
}

/** Every reference token of the text, in order. */
export function findRefTokens(text: string): RefToken[] {
  const tokens: RefToken[] = [];
  if (!text.includes("{@")) return tokens;
  for (const m of text.matchAll(REF_TOKEN)) {
    tokens.push({ id: Number(m[1]), from: m.index, to: m.index + m[0].length });
  }
  return tokens;
}

/** The text with every reference token replaced by `replace(id)`. */
export function replaceRefTokens(text: string, replace: (id: number) => string): string {
  if (!text.includes("{@")) return text;
  return text.replace(REF_TOKEN, (_whole, digits: string) => replace(Number(digits)));
}

/** The text with every line-id marker and the white space in front of it removed. */
export function removeLineMarkers(text: string): string {
  if (!text.includes("<!--#")) return text;
  let out = "";
  let kept = 0;
  for (const m of text.matchAll(MARKER_ANYWHERE)) {
    out += text.slice(kept, whiteStart(text, m.index, kept));
    kept = m.index + m[0].length;
  }
  return out + text.slice(kept);
}

/** Index of the label separator (":" or "=") in the text after the line prefix, or -1. */
export function labelSeparatorIndex(content: string): number {
  // Reference tokens hold no letters, so "a letter before it once the tokens are
  // taken out" is simply "a letter before it", which one pass can keep track of.
  let letterSeen = false;
  for (let i = 0; i < content.length; i++) {
    const ch = content[i];
    if (ch === ":" || ch === "=") {
      if (!letterSeen) continue;
      if (ch === "=") {
        const before = content[i - 1];
        if (before === "<" || before === ">" || before === "!" || before === "=") continue;
        if (content[i + 1] === "=") continue;
      }
      return i;
    }
    if (!letterSeen) {
      const code = content.codePointAt(i)!;
      letterSeen = LETTER.test(String.fromCodePoint(code));
      if (code > 0xffff) i++;
    }
  }
  return -1;
}

/** The model of one line of text (without its line break). */
export function parseLine(text: string): CalcLine {
  const markerMatch = text.includes("<!--#") ? MARKER_AT_END.exec(text) : null;
  const id = markerMatch ? Number(markerMatch[1]) : null;
  const body = markerMatch ? text.slice(0, whiteStart(text, markerMatch.index)) : text;
  const prefixLength = LINE_PREFIX.exec(body)?.[0].length ?? 0;
  const content = body.slice(prefixLength);
  const separator = labelSeparatorIndex(content);

  let label: string | null = null;
  let labelRange: CalcLine["labelRange"] = null;
  let source = content;
  if (separator >= 0) {
    const raw = content.slice(0, separator);
    const name = raw.replace(EMPHASIS, "").trim();
    if (name !== "") {
      label = name;
      const from = prefixLength + (raw.length - raw.trimStart().length);
      labelRange = { from, to: from + raw.trim().length };
    }
    source = content.slice(separator + 1);
  }

  const stripped = stripAttachmentLinks(source);
  const expr = stripped.endsWith("=") ? stripped.slice(0, -1) : stripped;
  return {
    id,
    body,
    label,
    labelRange,
    isVar: markerMatch?.[2] !== undefined && label !== null,
    expr,
    refs: findRefTokens(expr).map((t) => t.id),
  };
}

/** The model of a line that belongs to a table block: text only. */
export function tableLineModel(text: string): CalcLine {
  return { id: null, body: text, label: null, labelRange: null, isVar: false, expr: "", refs: [] };
}

/** The id a new marker should get: one more than the largest id of the lines. */
export function nextLineId(lines: readonly CalcLine[]): number {
  let max = 0;
  for (const line of lines) if (line.id !== null && line.id > max) max = line.id;
  return max + 1;
}

const TITLE_LIMIT = 24;

/** The line's name, or its trimmed text; at most 24 code units, "…" included. */
export function lineTitle(line: CalcLine): string {
  const title = line.label ?? line.body.trim();
  if (title.length <= TITLE_LIMIT) return title;
  let cut = TITLE_LIMIT - 1;
  // Never end on the first half of a surrogate pair: that would show as "�".
  const last = title.charCodeAt(cut - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut--;
  return title.slice(0, cut) + "…";
}

// The input is trimmed first, so no pattern part has to absorb trailing blanks
// (the digit run already takes blanks, and overlapping blank runs backtrack badly).
const PLAIN_NUMBER = /^[-+]?\s*(?:[€$£₽]\s*)?\d[\d\s.,'\u00a0\u202f]*(?:%|[€$£₽]|[A-Za-z]{3})?$/;

/** True when the whole text is one number literal, maybe with a sign, currency or percent. */
export function isPlainNumber(expr: string): boolean {
  return PLAIN_NUMBER.test(expr.trim());
}

function base26(n: number): string {
  if (!Number.isFinite(n) || n < 0) return "inf";
  let v = BigInt(Math.floor(n));
  let letters = "";
  do {
    letters = String.fromCharCode(97 + Number(v % 26n)) + letters;
    v /= 26n;
  } while (v > 0n);
  return letters;
}

/** prefix, "_", and each number in base-26 letters ("a" = 0), joined by "_": ("ref", 27) → "ref_bb". */
export function scopeName(prefix: string, ...numbers: number[]): string {
  return prefix + "_" + numbers.map(base26).join("_");
}

function followedByParen(text: string, at: number): boolean {
  let i = at;
  while (i < text.length && WHITE.test(text[i])) i++;
  return text[i] === "(";
}

// Russian has no special casing rules, so the plain lower-casing is the Russian
// one, and much faster than asking for the locale.
const lowerRu = (word: string) => word.toLowerCase();

function forEachAggregate(expr: string, visit: (name: AggregateName, from: number, to: number) => void) {
  if (!MAY_HOLD_AGGREGATE.test(expr)) return;
  for (const m of expr.matchAll(AGGREGATE_WORD)) {
    const name = aggregateWords.get(lowerRu(m[0]));
    if (name === undefined) continue;
    const to = m.index + m[0].length;
    if (followedByParen(expr, to)) continue;
    visit(name, m.index, to);
  }
}

/** The canonical names of the aggregate words in the expression, in order of first appearance. */
export function aggregatesIn(expr: string): AggregateName[] {
  const found: AggregateName[] = [];
  forEachAggregate(expr, (name) => {
    if (!found.includes(name)) found.push(name);
  });
  return found;
}

/** The expression with each aggregate word replaced by its scope name ("agg_sum"). */
export function replaceAggregateWords(expr: string): string {
  let out = "";
  let kept = 0;
  forEachAggregate(expr, (name, from, to) => {
    out += expr.slice(kept, from) + "agg_" + name;
    kept = to;
  });
  return out + expr.slice(kept);
}
