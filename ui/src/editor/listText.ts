/**
 * List rules on line texts alone: which lines continue a list item, how an
 * item moves one level out, what a soft break inserts, and the renumbering
 * that keeps every numbered list consecutive on each indent level. A list-like
 * line inside fenced code counts as an item too; the rules never look at the
 * Markdown parse.
 */
import { parseListItem } from "../tables";

/** The text of a line by its 0-based index. */
export type LineGetter = (index: number) => string;

/** A replacement within one line, offsets from the line's start. */
export type LineChange = { from: number; to: number; text: string };

/** A replacement within the line `line` (0-based). */
export type LineRewrite = LineChange & { line: number };

/** The number of leading blanks and tabs (a tab counts as one). */
export function leadingBlanks(text: string): number {
  let n = 0;
  while (n < text.length && (text[n] === " " || text[n] === "\t")) n++;
  return n;
}

/** An indented line with text on it that is not itself a list item. */
export function isContinuationLine(text: string): boolean {
  const blanks = leadingBlanks(text);
  return blanks > 0 && blanks < text.length && parseListItem(text) === null;
}

function isListRunLine(text: string): boolean {
  return parseListItem(text) !== null || isContinuationLine(text);
}

/**
 * The indentation of a continuation line that belongs to the list item above
 * it (over continuation lines only) and reaches that item's content column;
 * undefined for any other line.
 */
export function continuationIndent(line: LineGetter, index: number): number | undefined {
  const text = line(index);
  if (!isContinuationLine(text)) return undefined;
  let above = index - 1;
  while (above >= 0 && isContinuationLine(line(above))) above--;
  if (above < 0) return undefined;
  const item = parseListItem(line(above));
  if (!item) return undefined;
  const indent = leadingBlanks(text);
  return indent >= item.contentStart ? indent : undefined;
}

/**
 * The item one level out: at the left margin it loses its whole prefix;
 * nested, it takes the leading white space of the nearest item above with a
 * smaller indent (within the same list), or none.
 */
export function outdentListItem(line: LineGetter, index: number): LineChange | undefined {
  const item = parseListItem(line(index));
  if (!item) return undefined;
  if (item.indent === 0) return { from: 0, to: item.textStart, text: "" };
  for (let above = index - 1; above >= 0; above--) {
    const text = line(above);
    const outer = parseListItem(text);
    if (outer) {
      if (outer.indent < item.indent) return { from: 0, to: item.indent, text: text.slice(0, outer.indent) };
    } else if (!isContinuationLine(text)) {
      break;
    }
  }
  return { from: 0, to: item.indent, text: "" };
}

/** What Shift-Enter inserts on a list line: a line feed and blanks up to the item's content. */
export function softBreakText(line: LineGetter, index: number): string | undefined {
  const item = parseListItem(line(index));
  if (item) return "\n" + " ".repeat(item.contentStart);
  const indent = continuationIndent(line, index);
  return indent === undefined ? undefined : "\n" + " ".repeat(indent);
}

/**
 * The digit rewrites that make the numbered lists around lines `first`..`last`
 * consecutive per indent level. A sequence's first item keeps its number; a
 * bullet, another delimiter or a line outside the list starts a new sequence.
 */
export function renumberLists(line: LineGetter, count: number, first: number, last: number): LineRewrite[] {
  if (count <= 0) return [];
  let start = Math.max(0, Math.min(first, count - 1));
  while (start > 0 && isListRunLine(line(start - 1))) start--;
  let end = Math.max(start, Math.min(last, count - 1));
  while (end < count - 1 && isListRunLine(line(end + 1))) end++;

  const rewrites: LineRewrite[] = [];
  const levels = new Map<number, { next: number; delimiter: string }>();
  for (let i = start; i <= end; i++) {
    const text = line(i);
    const item = parseListItem(text);
    if (!item) {
      if (!isContinuationLine(text)) levels.clear();
      continue;
    }
    for (const level of levels.keys()) if (level > item.indent) levels.delete(level);
    if (item.number === null || item.delimiter === null) {
      levels.delete(item.indent);
      continue;
    }
    const sequence = levels.get(item.indent);
    const expected = sequence && sequence.delimiter === item.delimiter ? sequence.next : item.number;
    if (expected !== item.number)
      rewrites.push({ line: i, from: item.indent, to: item.numberEnd, text: String(expected) });
    levels.set(item.indent, { next: expected + 1, delimiter: item.delimiter });
  }
  return rewrites;
}
