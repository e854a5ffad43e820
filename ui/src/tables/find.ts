/**
 * Finding the table blocks of a note: an optional settings marker line, a
 * header row, a delimiter row and the data rows below it. Tables inside fenced
 * code blocks are not tables.
 */

/** A table in a note's lines; both ends inclusive. */
export type TableBlock = {
  /** The marker line when there is one, else the header row. */
  fromLine: number;
  /** The last data row, or the delimiter row when there are none. */
  toLine: number;
  hasMarker: boolean;
};

const ROW = /^\s*\|/;
const FENCE = /^\s*(?:```|~~~)/;
const MARKER = /^<!--\s*quillet:table[^>]*?\s*-->[ \t]*$/;
const DELIMITER_CELL = /^\s*:?-+:?\s*$/;

const isRow = (line: string) => ROW.test(line);

function isDelimiter(line: string): boolean {
  if (!isRow(line)) return false;
  let inner = line.trim().slice(1);
  if (inner.endsWith("|")) inner = inner.slice(0, -1);
  return inner.split("|").every((cell) => DELIMITER_CELL.test(cell));
}

function isMarker(line: string): boolean {
  return MARKER.test(line.trim());
}

/** The line opens or closes a fenced code block. */
export function isFenceLine(line: string): boolean {
  return FENCE.test(line);
}

/**
 * Finds table blocks from line `start` on, giving each to `found` in line order.
 * `start` must be a line the scan of the whole note reaches (none inside a
 * block but its first line) and `fenced` whether a code fence is open there.
 * `stop` is asked at every line the scan reaches after `start` and ends it.
 */
export function scanTables(
  lines: readonly string[],
  start: number,
  fenced: boolean,
  found: (block: TableBlock) => void,
  stop?: (line: number) => boolean,
): void {
  for (let i = start; i < lines.length; i++) {
    if (stop !== undefined && i > start && stop(i)) return;
    const line = lines[i];
    if (FENCE.test(line)) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    const hasMarker = isMarker(line);
    const header = hasMarker ? i + 1 : i;
    if (header + 1 >= lines.length) continue;
    const headerLine = lines[header];
    // A row line right above a delimiter row is a header whatever its cells
    // hold, as the Markdown parser reads it: titles typed as dash runs ("-")
    // look like a delimiter row themselves but still head their table.
    if (!isRow(headerLine) || !isDelimiter(lines[header + 1])) continue;
    let last = header + 1;
    while (last + 1 < lines.length && isRow(lines[last + 1])) last++;
    found({ fromLine: i, toLine: last, hasMarker });
    i = last;
  }
}

/** The table blocks of a note given as its lines, in line order. */
export function findTables(lines: readonly string[]): TableBlock[] {
  const blocks: TableBlock[] = [];
  scanTables(lines, 0, false, (block) => blocks.push(block));
  return blocks;
}

/** Every line index inside the blocks. */
export function tableLines(blocks: readonly TableBlock[]): Set<number> {
  const indexes = new Set<number>();
  for (const block of blocks) {
    for (let i = block.fromLine; i <= block.toLine; i++) indexes.add(i);
  }
  return indexes;
}
