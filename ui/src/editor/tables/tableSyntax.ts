/**
 * How the note editor's parser reads a table: the table, its header, delimiter and rows as
 * usual, but nothing inside the rows (no cells, no inline syntax). In the editor every table
 * shows as its grid, so nothing reads a cell's syntax there; and the parser takes a table in
 * one piece, so every edit of one cell built the nodes of all the cells of the table again
 * (and parsed their inline syntax: formulas are full of "*", each a possible emphasis), tens
 * of milliseconds per keystroke in a large table. Copies and exports read tables with the
 * notes' full parser.
 */
import type { BlockContext, Element, Line, LeafBlock, LeafBlockParser, MarkdownConfig } from "@lezer/markdown";

const PIPE = 124;
const BACKSLASH = 92;
const delimiterLine = /^(?:\s*>)*(?:\s*\|)?(\s*:?-+:?\s*\|)+(\s*:?-+:?\s*)?$/;

function hasPipe(text: string, start: number): boolean {
  for (let i = start; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    if (ch === PIPE) return true;
    if (ch === BACKSLASH) i++;
  }
  return false;
}

/** A row's number of cells, counted as GFM counts them. */
function cellCount(line: string): number {
  let count = 0;
  let first = true;
  let inCell = false;
  let escaped = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line.charCodeAt(i);
    if (ch === PIPE && !escaped) {
      if (!first || inCell) count++;
      first = false;
      inCell = false;
    } else if (escaped || (ch !== 32 && ch !== 9)) {
      inCell = true;
    }
    escaped = !escaped && ch === BACKSLASH;
  }
  return inCell ? count + 1 : count;
}

class PlainCellTable implements LeafBlockParser {
  // null before the second line, false when the block is no table, else the rows so far.
  private rows: Element[] | false | null = null;

  nextLine(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
    if (this.rows === null) {
      this.rows = false;
      const text = line.text.slice(line.pos);
      if ((line.next === 45 || line.next === 58 || line.next === PIPE) && delimiterLine.test(text)) {
        if (cellCount(leaf.content) === cellCount(text)) {
          this.rows = [
            cx.elt("TableHeader", leaf.start, leaf.start + leaf.content.length),
            cx.elt("TableDelimiter", cx.lineStart + line.pos, cx.lineStart + line.text.length),
          ];
        }
      }
    } else if (this.rows) {
      this.rows.push(cx.elt("TableRow", cx.lineStart + line.pos, cx.lineStart + line.text.length));
    }
    return false;
  }

  finish(cx: BlockContext, leaf: LeafBlock): boolean {
    if (!this.rows) return false;
    cx.addLeafElement(leaf, cx.elt("Table", leaf.start, leaf.start + leaf.content.length, this.rows));
    return true;
  }
}

/** Replaces the table parser of GFM (whose node types it keeps) in the note editor. */
export const editorTableSyntax: MarkdownConfig = {
  parseBlock: [
    {
      name: "Table",
      leaf: (_cx, leaf) => (hasPipe(leaf.content, 0) ? new PlainCellTable() : null),
    },
  ],
};
