/**
 * How the note editor's parser reads a table: rows and cells as usual, but no inline syntax
 * inside the cells. In the editor every table shows as its grid, so nothing reads emphasis or
 * links in a cell's text there; and the parser takes a table in one piece, so with inline
 * parsing every edit of one cell parsed all the cells of the table again (formulas are full
 * of "*", each a possible emphasis), tens of milliseconds per keystroke in a large table.
 * Copies and exports read tables with the notes' full parser.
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

/** Counts a row's cells; with `elements`, adds its cells and pipes (at `offset`) to them. */
function readRow(cx: BlockContext, line: string, start: number, elements?: Element[], offset = 0): number {
  let count = 0;
  let first = true;
  let cellStart = -1;
  let cellEnd = -1;
  let escaped = false;
  const cell = () => elements!.push(cx.elt("TableCell", offset + cellStart, offset + cellEnd));
  for (let i = start; i < line.length; i++) {
    const ch = line.charCodeAt(i);
    if (ch === PIPE && !escaped) {
      if (!first || cellStart > -1) count++;
      first = false;
      if (elements) {
        if (cellStart > -1) cell();
        elements.push(cx.elt("TableDelimiter", offset + i, offset + i + 1));
      }
      cellStart = cellEnd = -1;
    } else if (escaped || (ch !== 32 && ch !== 9)) {
      if (cellStart < 0) cellStart = i;
      cellEnd = i + 1;
    }
    escaped = !escaped && ch === BACKSLASH;
  }
  if (cellStart > -1) {
    count++;
    if (elements) cell();
  }
  return count;
}

class PlainCellTable implements LeafBlockParser {
  // null before the second line, false when the block is no table, else the rows so far.
  private rows: Element[] | false | null = null;

  nextLine(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
    if (this.rows === null) {
      this.rows = false;
      const text = line.text.slice(line.pos);
      if ((line.next === 45 || line.next === 58 || line.next === PIPE) && delimiterLine.test(text)) {
        const header: Element[] = [];
        if (readRow(cx, leaf.content, 0, header, leaf.start) === readRow(cx, text, 0)) {
          this.rows = [
            cx.elt("TableHeader", leaf.start, leaf.start + leaf.content.length, header),
            cx.elt("TableDelimiter", cx.lineStart + line.pos, cx.lineStart + line.text.length),
          ];
        }
      }
    } else if (this.rows) {
      const cells: Element[] = [];
      readRow(cx, line.text, line.pos, cells, cx.lineStart);
      this.rows.push(cx.elt("TableRow", cx.lineStart + line.pos, cx.lineStart + line.text.length, cells));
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
