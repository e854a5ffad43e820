import { defaultTableSize, newTableText, type TableSize } from "./model";

export interface TableInsertion {
  from: number;
  to: number;
  insert: string;
  /** Where the cursor goes after the change, as an offset into the new text. */
  cursor: number;
}

const blank = /^\s*$/;

/**
 * The change that puts a new table in place of the selection from..to of a note's text
 * (offsets in UTF-16 code units). The table always gets lines of its own.
 */
export function tableInsertion(
  text: string,
  from: number,
  to: number,
  size: TableSize = defaultTableSize,
): TableInsertion {
  const lineStart = from === 0 ? 0 : text.lastIndexOf("\n", from - 1) + 1;
  const restEnd = text.indexOf("\n", to);
  const rest = text.slice(to, restEnd === -1 ? text.length : restEnd);

  const atLineStart = blank.test(text.slice(lineStart, from));
  const start = atLineStart ? lineStart : from;
  const restIsBlank = blank.test(rest);
  const insert = (atLineStart ? "" : "\n") + newTableText(size) + (restIsBlank ? "\n" : "\n\n");
  const end = start + insert.length;
  return { from: start, to, insert, cursor: restIsBlank ? end : end - 1 };
}
