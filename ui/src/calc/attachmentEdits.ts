/**
 * Text edits around attachment links: where new links go, how a link moves, and what goes with a
 * removed one. Links gather on lines of their own, so that a run of pictures never shares a line
 * with text a calculation reads. Offsets are UTF-16 positions in the document text.
 */
import { onlyAttachmentLinks } from "./attachments";

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

export interface LinkPlacement {
  /** One insertion: at `from`, nothing replaced. */
  change: TextChange;
  /** The cursor's place in the text after the insertion. */
  cursor: number;
}

const isWhite = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);
const needsSpace = (ch: string | undefined) => ch !== undefined && !isWhite(ch);

function lineAround(text: string, pos: number): { from: number; to: number } {
  const from = text.lastIndexOf("\n", pos - 1) + 1;
  const end = text.indexOf("\n", pos);
  return { from, to: end < 0 ? text.length : end };
}

/** Where the links (joined by one space into one run) go for a cursor at `cursor`. */
export function placeAttachmentLinks(text: string, cursor: number, links: string[]): LinkPlacement {
  const run = links.join(" ");
  const line = lineAround(text, cursor);
  const lineText = text.slice(line.from, line.to);
  if (onlyAttachmentLinks(lineText)) {
    const before = needsSpace(text[cursor - 1]) ? " " : "";
    const after = needsSpace(text[cursor]) ? " " : "";
    return {
      change: { from: cursor, to: cursor, insert: before + run + after },
      cursor: cursor + before.length + run.length,
    };
  }
  if (lineText.trim() === "" && line.from > 0) {
    const above = lineAround(text, line.from - 1);
    if (onlyAttachmentLinks(text.slice(above.from, above.to))) {
      const insert = " " + run;
      return { change: { from: above.to, to: above.to, insert }, cursor: cursor + insert.length };
    }
  }
  const insert = (cursor > line.from ? "\n" : "") + run + "\n";
  return { change: { from: cursor, to: cursor, insert }, cursor: cursor + insert.length };
}

/**
 * The two changes (in positions of the text before the move, in the order to apply them) that
 * move the link at from…to to `target`, taking one neighbouring space along; null when the target
 * lies on the link itself.
 */
export function moveAttachmentLink(text: string, from: number, to: number, target: number): TextChange[] | null {
  if (target >= from && target <= to) return null;
  let removeFrom = from;
  let removeTo = to;
  if (text[from - 1] === " ") removeFrom--;
  else if (text[to] === " ") removeTo++;
  const before = needsSpace(text[target - 1]) ? " " : "";
  const after = needsSpace(text[target]) ? " " : "";
  const insertion = { from: target, to: target, insert: before + text.slice(from, to) + after };
  const removal = { from: removeFrom, to: removeTo, insert: "" };
  return target < removeFrom ? [insertion, removal] : [removal, insertion];
}

/**
 * What to delete with the link at from…to: its whole line and one line break when nothing else is
 * on the line, else the link and one neighbouring space.
 */
export function attachmentRemovalRange(text: string, from: number, to: number): { from: number; to: number } {
  const line = lineAround(text, from);
  const end = lineAround(text, to).to;
  const rest = text.slice(line.from, from) + text.slice(to, end);
  if (rest.trim() === "") {
    if (end < text.length) return { from: line.from, to: end + 1 };
    return { from: line.from > 0 ? line.from - 1 : 0, to: end };
  }
  if (text[from - 1] === " ") return { from: from - 1, to };
  if (text[to] === " ") return { from, to: to + 1 };
  return { from, to };
}
