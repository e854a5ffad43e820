/**
 * The text work behind the format commands: wrapping and unwrapping inline
 * marks, line prefixes, links and function calls. Pure functions over the
 * document text; the commands turn their answers into transactions.
 */
import type { MarkerPair } from "./markdownDialect";

/** A formatted stretch: `from`/`to` take in both markers, `open`/`close` are their lengths. */
export type MarkedSpan = { from: number; to: number; open: number; close: number };

export type TextEdit = { from: number; to: number; insert: string };

/** A change of the text with the selection it leaves, in the changed text's positions. */
export type TextResult = { changes: TextEdit[]; anchor: number; head: number };

export type ToggleMode = "toggle" | "set" | "remove";

export type Range = { from: number; to: number };

const isBlank = (ch: string) => /\s/.test(ch);

/**
 * For every line the range touches, the part of it inside the range without
 * whitespace at either end; empty parts are left out.
 */
export function trimmedLineSegments(text: string, from: number, to: number): Range[] {
  const pieces: Range[] = [];
  let lineStart = text.lastIndexOf("\n", from - 1) + 1;
  while (lineStart <= to) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    let a = Math.max(from, lineStart);
    let b = Math.min(to, lineEnd);
    while (a < b && isBlank(text[a])) a++;
    while (b > a && isBlank(text[b - 1])) b--;
    if (a < b) pieces.push({ from: a, to: b });
    if (lineEnd >= text.length) break;
    lineStart = lineEnd + 1;
  }
  return pieces;
}

/** The text from `from` to `to` with the markers of the given spans cut out. */
export function stripSpanMarkers(text: string, from: number, to: number, spans: readonly MarkedSpan[]): string {
  let out = "";
  let pos = from;
  for (const cut of markerCuts(spans, from, to)) {
    out += text.slice(pos, cut.from);
    pos = cut.to;
  }
  return out + text.slice(pos, to);
}

const pairOf = (markers: string | MarkerPair): MarkerPair =>
  typeof markers === "string" ? { open: markers, close: markers } : markers;

/**
 * Wraps the range's trimmed line pieces in the markers, or takes off the
 * spans of the mark that they touch. `spans` are the mark's spans around
 * the range. Null when nothing changes.
 */
export function toggleInlineMarkers(
  text: string,
  from: number,
  to: number,
  markers: string | MarkerPair,
  spans: readonly MarkedSpan[],
  mode: ToggleMode,
): TextResult | null {
  const { open, close } = pairOf(markers);
  const pieces = trimmedLineSegments(text, from, to);
  if (pieces.length === 0) {
    const span = spans.find((s) => s.from <= from && from <= s.to);
    if (!span || mode === "set") {
      if (mode === "remove") return null;
      const cursor = from + open.length;
      return { changes: [{ from, to, insert: open + close }], anchor: cursor, head: cursor };
    }
    const contentLength = span.to - span.close - span.from - span.open;
    const cursor = Math.min(Math.max(from - span.open, span.from), span.from + contentLength);
    const changes = markerCuts([span], span.from, span.to).map((cut) => ({ ...cut, insert: "" }));
    return { changes, anchor: cursor, head: cursor };
  }

  const touching = pieces.map((p) => spans.filter((s) => s.from < p.to && p.from < s.to));
  const removing =
    mode === "remove" ||
    (mode === "toggle" && pieces.every((p, i) => touching[i].some((s) => s.from <= p.from && p.to <= s.to)));

  // Grow each piece over the spans it touches, then merge overlapping pieces.
  const merged: { from: number; to: number; spans: MarkedSpan[] }[] = [];
  pieces.forEach((p, i) => {
    let a = p.from;
    let b = p.to;
    for (const s of touching[i]) {
      a = Math.min(a, s.from);
      b = Math.max(b, s.to);
    }
    const last = merged[merged.length - 1];
    if (last && a < last.to) {
      last.to = Math.max(last.to, b);
      for (const s of touching[i]) if (!last.spans.includes(s)) last.spans.push(s);
    } else {
      merged.push({ from: a, to: b, spans: [...touching[i]] });
    }
  });

  // Minimal edits (markers cut, markers written), so that positions inside
  // the text, other cursors among them, map through unchanged.
  const changes: TextEdit[] = [];
  for (const piece of merged) {
    if (!removing) changes.push({ from: piece.from, to: piece.from, insert: open });
    for (const cut of markerCuts(piece.spans, piece.from, piece.to)) changes.push({ ...cut, insert: "" });
    if (!removing) changes.push({ from: piece.to, to: piece.to, insert: close });
  }
  if (changes.length === 0) return null;
  const first = merged[0];
  const last = merged[merged.length - 1];
  return {
    changes,
    anchor: mapThrough(changes, first.from, removing ? -1 : 1),
    head: mapThrough(changes, last.to, removing ? 1 : -1),
  };
}

/** The marker ranges of the spans inside `from`–`to`, sorted and merged. */
function markerCuts(spans: readonly MarkedSpan[], from: number, to: number): Range[] {
  const cuts: Range[] = [];
  for (const s of spans) cuts.push({ from: s.from, to: s.from + s.open }, { from: s.to - s.close, to: s.to });
  cuts.sort((a, b) => a.from - b.from);
  const merged: Range[] = [];
  for (const c of cuts) {
    const a = Math.max(c.from, from);
    const b = Math.min(c.to, to);
    if (b <= a) continue;
    const prev = merged[merged.length - 1];
    if (prev && a <= prev.to) prev.to = Math.max(prev.to, b);
    else merged.push({ from: a, to: b });
  }
  return merged;
}

/**
 * A position of the old text in the text after the sorted edits; `side` -1
 * keeps it before text inserted at it, 1 puts it after.
 */
function mapThrough(edits: readonly TextEdit[], pos: number, side: -1 | 1): number {
  let shift = 0;
  for (const e of edits) {
    if (e.from > pos || (e.from === pos && e.to === pos && side < 0)) break;
    if (e.to <= pos) shift += e.insert.length - (e.to - e.from);
    else return e.from + shift + (side < 0 ? 0 : e.insert.length);
  }
  return pos + shift;
}

// --- line prefixes ------------------------------------------------------------

/**
 * A line's heading or list prefix: leading blanks, then one to six "#", or a
 * list marker ("-", "*", "+", "•", digits with "." or ")") with an optional
 * task box, each followed by whitespace.
 */
export const linePrefixPattern = /^([ \t]*)(#{1,6}[ \t]+|(?:[-*+•]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)?/;

/** Length of the line's prefix (leading blanks included), 0 when it has no heading or list part. */
export function linePrefixLength(line: string): number {
  const m = linePrefixPattern.exec(line)!;
  return m[2] ? m[0].length : 0;
}

export type LinePrefixKind = "plain" | "h1" | "h2" | "h3" | "bullet" | "numbered" | "checklist";

/** The change of one line (offsets inside the line) that gives it the prefix of `kind`, or null. */
export function linePrefixEdit(line: string, kind: LinePrefixKind, index: number): TextEdit | null {
  const m = linePrefixPattern.exec(line)!;
  const from = m[1].length;
  const own = m[2] ?? "";
  const to = from + own.length;
  const hasTask = /\[[ xX]\]/.test(own);
  let insert: string;
  switch (kind) {
    case "plain":
      insert = "";
      break;
    case "h1":
    case "h2":
    case "h3": {
      const wanted = "#".repeat(Number(kind[1])) + " ";
      insert = own === wanted ? "" : wanted;
      break;
    }
    case "bullet":
      insert = /^[-*+•][ \t]/.test(own) && !hasTask ? "" : "- ";
      break;
    case "numbered":
      insert = /^\d+[.)][ \t]/.test(own) && !hasTask ? "" : `${index + 1}. `;
      break;
    case "checklist":
      insert = hasTask ? "" : "- [ ] ";
      break;
  }
  return insert === own ? null : { from, to, insert };
}

// --- links and function calls --------------------------------------------------

const wholeAddress = /^(?:https?:\/\/|mailto:|www\.)\S*$/i;

/** Writes a link over the selection `from`–`to` of `text`. */
export function linkInsertion(text: string, from: number, to: number, placeholder: string): TextResult {
  const selected = text.slice(from, to);
  if (selected && wholeAddress.test(selected)) {
    return { changes: [{ from, to, insert: `[](${selected})` }], anchor: from + 1, head: from + 1 };
  }
  const label = selected || placeholder;
  const insert = `[${label}](https://)`;
  if (!selected) return { changes: [{ from, to, insert }], anchor: from + 1, head: from + 1 + label.length };
  const address = from + label.length + 3;
  return { changes: [{ from, to, insert }], anchor: address, head: address + "https://".length };
}

/** Writes `name(selection)` over the selection. */
export function functionCallInsertion(text: string, from: number, to: number, name: string): TextResult {
  const selected = text.slice(from, to);
  const insert = `${name}(${selected})`;
  const cursor = selected ? from + insert.length : from + name.length + 1;
  return { changes: [{ from, to, insert }], anchor: cursor, head: cursor };
}
