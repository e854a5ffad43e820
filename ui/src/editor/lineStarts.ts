import type { Text } from "@codemirror/state";

// Every calculating extension walks all lines of the note after each
// evaluation; looking each line up in the document tree would cost a tree
// search per line, so the starts are found once per document in one pass.
const starts = new WeakMap<Text, Uint32Array>();

/** The start offset of every line of the document (index 0 = first line). */
export function lineStarts(doc: Text): Uint32Array {
  let found = starts.get(doc);
  if (!found) {
    found = new Uint32Array(doc.lines);
    let pos = 0;
    let i = 0;
    for (const iter = doc.iterLines(); !iter.next().done; i++) {
      found[i] = pos;
      pos += iter.value.length + 1;
    }
    starts.set(doc, found);
  }
  return found;
}
