/**
 * Blocks of a note's lines and their moves, on the text alone: a block is a
 * table, a list item with what is nested under it, or a single line. Moves
 * take whole lines, so line-id markers, table marker lines and list prefixes
 * travel with their lines unchanged.
 */
import { parseListItem, type TableBlock } from "../tables";
import { leadingBlanks } from "./listText";

/** 0-based indexes of a block's first and last line (inclusive). */
export type Block = { from: number; to: number };

/** A replacement in positions of the text before the move. */
export type BlockChange = { from: number; to: number; insert: string };

const isBlank = (line: string) => line.trim() === "";

/** The block that starts at line `index`. */
export function blockExtent(lines: readonly string[], index: number, tables: readonly TableBlock[]): Block {
  const table = tables.find((t) => t.fromLine <= index && index <= t.toLine);
  if (table) return { from: table.fromLine, to: table.toLine };
  const item = parseListItem(lines[index] ?? "");
  if (!item) return { from: index, to: index };
  let to = index;
  while (to + 1 < lines.length && !isBlank(lines[to + 1]) && leadingBlanks(lines[to + 1]) > item.indent) to++;
  return { from: index, to };
}

/**
 * The two changes that move `block` before line `target` (the line count for
 * after the last line), the one at the smaller position first; undefined when
 * the target is inside the block or right after it.
 */
export function moveBlockText(text: string, block: Block, target: number): [BlockChange, BlockChange] | undefined {
  if (block.from <= target && target <= block.to + 1) return undefined;
  const lines = text.split("\n");
  const starts: number[] = [];
  let offset = 0;
  for (const line of lines) {
    starts.push(offset);
    offset += line.length + 1;
  }
  const last = lines.length - 1;
  const end = (k: number) => starts[k] + lines[k].length;
  const moved = lines.slice(block.from, block.to + 1).join("\n");

  const removal: BlockChange =
    block.to < last
      ? { from: starts[block.from], to: starts[block.to + 1], insert: "" }
      : { from: block.from === 0 ? 0 : end(block.from - 1), to: text.length, insert: "" };
  const insertion: BlockChange =
    target >= lines.length
      ? { from: text.length, to: text.length, insert: "\n" + moved }
      : { from: starts[target], to: starts[target], insert: moved + "\n" };
  return insertion.from <= removal.from ? [insertion, removal] : [removal, insertion];
}
