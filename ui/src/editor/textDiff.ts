/**
 * Bringing a shared text to a given text by a minimal character diff, so that
 * collaborators' positions in the unchanged parts survive.
 */
import diff from "fast-diff";
import type * as Y from "yjs";

/**
 * When the shared text differs from `text` (line ends normalised), rewrites it
 * to `text` with the smallest character edits in one transaction with the
 * given origin.
 */
export function diffIntoSharedText(ytext: Y.Text, text: string, origin: unknown): void {
  const target = text.replace(/\r\n?/g, "\n");
  const current = ytext.toString();
  if (current === target) return;
  const edit = () => {
    let pos = 0;
    for (const [op, part] of diff(current, target)) {
      if (op === diff.EQUAL) pos += part.length;
      else if (op === diff.DELETE) ytext.delete(pos, part.length);
      else {
        ytext.insert(pos, part);
        pos += part.length;
      }
    }
  };
  if (ytext.doc) ytext.doc.transact(edit, origin);
  else edit();
}
