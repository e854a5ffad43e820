/** A piece of a change-log item: plain text, or text that was between marks. */
export interface InlinePiece {
  kind: "text" | "bold" | "code";
  text: string;
}

// Code first at each position, so asterisks inside back-quotes stay code.
const MARK = /`([^`]+)`|\*\*(.+?)\*\*/g;

/** Splits an item at its **bold** and `code` marks, dropping the marks. */
export function inlinePieces(item: string): InlinePiece[] {
  const pieces: InlinePiece[] = [];
  let at = 0;
  for (const match of item.matchAll(MARK)) {
    if (match.index > at) pieces.push({ kind: "text", text: item.slice(at, match.index) });
    pieces.push(match[1] !== undefined ? { kind: "code", text: match[1] } : { kind: "bold", text: match[2] });
    at = match.index + match[0].length;
  }
  if (at < item.length) pieces.push({ kind: "text", text: item.slice(at) });
  return pieces;
}
