import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { applyTextDiff, docState, mergeDiskText, mergeTexts, noteDoc, noteDocText, openNoteDoc } from "./docs";

function docWith(text: string): Y.Doc {
  const doc = new Y.Doc();
  noteDocText(doc).insert(0, text);
  return doc;
}

/** Runs the change and gives the deltas and origins of the transactions it made. */
function watch(doc: Y.Doc, change: () => void) {
  const seen: { delta: unknown; origin: unknown }[] = [];
  const observer = (event: Y.YTextEvent) => seen.push({ delta: event.delta, origin: event.transaction.origin });
  noteDocText(doc).observe(observer);
  change();
  noteDocText(doc).unobserve(observer);
  return seen;
}

describe("applyTextDiff", () => {
  it.each([
    ["hello world", "hello brave world", [{ retain: 6 }, { insert: "brave " }]],
    ["hello brave world", "hello world", [{ retain: 6 }, { delete: 6 }]],
    ["total = 15", "total = 25", [{ retain: 8 }, { delete: 1 }, { insert: "2" }]],
    ["", "new", [{ insert: "new" }]],
    ["a 😀 b", "a 😁 b", [{ retain: 2 }, { delete: 2 }, { insert: "😁" }]],
  ])("%j → %j is one minimal edit", (from, to, delta) => {
    const doc = docWith(from);
    const seen = watch(doc, () => applyTextDiff(doc, to, "disk"));
    expect(seen).toEqual([{ delta, origin: "disk" }]);
    expect(noteDocText(doc).toString()).toBe(to);
  });

  it.each(["editor", "text", "disk", "remote"] as const)("marks the transaction with the origin %s", (origin) => {
    const doc = docWith("a");
    expect(watch(doc, () => applyTextDiff(doc, "ab", origin)).map((s) => s.origin)).toEqual([origin]);
  });

  it.each([
    ["the same text", "a\nb", "a\nb"],
    ["the same text with CR LF line ends", "a\nb\n", "a\r\nb\r\n"],
    ["the same text with lone CR line ends", "a\nb", "a\rb"],
  ])("does nothing for %s", (_, current, text) => {
    const doc = docWith(current);
    let transactions = 0;
    doc.on("afterTransaction", () => (transactions += 1));
    applyTextDiff(doc, text, "text");
    expect(transactions).toBe(0);
  });

  it("stores line ends as LF", () => {
    const doc = docWith("");
    applyTextDiff(doc, "a\r\nb\rc", "text");
    expect(noteDocText(doc).toString()).toBe("a\nb\nc");
  });
});

describe("noteDoc", () => {
  it("rebuilds the stored document and applies the disk text as a change", () => {
    const stored = docState(docWith("one\ntwo"));
    const doc = noteDoc(stored, "one\ntwo\nthree");
    expect(noteDocText(doc).toString()).toBe("one\ntwo\nthree");
  });

  it.each([
    ["garbage", new Uint8Array([1, 2, 3, 250, 251, 9, 9, 9])],
    ["an empty file", new Uint8Array([])],
  ])("starts empty from %s and keeps the disk text", (_, bytes) => {
    expect(noteDocText(noteDoc(bytes, "kept")).toString()).toBe("kept");
  });
});

describe("openNoteDoc", () => {
  const history = () => {
    const doc = docWith("one\ntwo\n");
    applyTextDiff(doc, "one\n2\nthree\n", "text");
    return docState(doc);
  };
  it.each([
    ["a new note", null, "first\nsecond\n"],
    ["a stored document the disk text changed", history(), "one\n2\nthree\nfour\n"],
    ["a stored document the disk text left alone", history(), "one\n2\nthree\n"],
    ["a damaged stored document", new Uint8Array([1, 2, 3, 250]), "kept\n"],
    ["no disk text", history(), null],
  ])("gives the state the document had on opening, after later edits too: %s", (_, stored, disk) => {
    const { doc, state } = openNoteDoc(stored, disk);
    const atOpening = docState(doc);
    applyTextDiff(doc, "typed later\n", "editor");
    const again = new Y.Doc();
    Y.applyUpdate(again, state());
    expect(noteDocText(again).toString()).toBe(noteDocText(noteDoc(stored, disk)).toString());
    // The same items under the same ids: a merge against it adds nothing twice.
    expect(Y.encodeStateVector(again)).toEqual(Y.encodeStateVectorFromUpdate(atOpening));
    expect(Y.decodeUpdate(state()).ds).toEqual(Y.decodeUpdate(atOpening).ds);
  });

  it("merges a disk change against the state of the opening without doubling text", () => {
    const { doc, state } = openNoteDoc(null, "first\nsecond\n");
    applyTextDiff(doc, "first typed\nsecond\n", "text");
    mergeDiskText(doc, state(), "first\nsecond\nappended\n");
    expect(noteDocText(doc).toString()).toBe("first typed\nsecond\nappended\n");
  });
});

describe("mergeDiskText", () => {
  it("keeps unsaved edits of the live document and the change made on disk", () => {
    const live = noteDoc(null, "first\nsecond\n");
    const base = docState(live);
    applyTextDiff(live, "first typed\nsecond\n", "text");
    const newBase = mergeDiskText(live, base, "first\nsecond\nappended\n");
    expect(noteDocText(live).toString()).toBe("first typed\nsecond\nappended\n");
    const ancestor = new Y.Doc();
    Y.applyUpdate(ancestor, newBase);
    expect(noteDocText(ancestor).toString()).toBe("first\nsecond\nappended\n");
  });

  // The live document's client id is random in real use; the result must not depend on it.
  const clientIds = [0, 1, 2 ** 32 - 1, 2 ** 31, ...Array.from({ length: 200 }, (_, i) => (i * 2654435761) % 2 ** 32)];

  it.each([
    [
      "typing at the end of a line while a line is added after it",
      "line",
      "line typed",
      "line\nadded",
      "line typed\nadded",
    ],
    ["typing at the end while text is appended", "a b", "a b c", "a b\nd", "a b c\nd"],
  ])("keeps what was typed where it was typed, whatever the client id: %s", (_, start, typed, disk, merged) => {
    for (const id of clientIds) {
      const live = new Y.Doc();
      live.clientID = id;
      applyTextDiff(live, start, "disk");
      const base = docState(live);
      applyTextDiff(live, typed, "text");
      mergeDiskText(live, base, disk);
      expect(noteDocText(live).toString(), `client id ${id}`).toBe(merged);
    }
  });

  it("merges the same way again after earlier merges and remote edits", () => {
    for (const id of clientIds.slice(0, 40)) {
      const live = new Y.Doc();
      live.clientID = id;
      applyTextDiff(live, "one", "disk");
      const other = new Y.Doc();
      other.clientID = (id * 7 + 3) % 2 ** 32;
      Y.applyUpdate(other, docState(live));
      applyTextDiff(other, "one two", "remote");
      Y.applyUpdate(live, docState(other), "remote");
      let base = docState(live);
      base = mergeDiskText(live, base, "one two\nthree");
      applyTextDiff(live, "one two\nthree four", "text");
      mergeDiskText(live, base, "one two\nthree\nfive");
      expect(noteDocText(live).toString(), `client id ${id}`).toBe("one two\nthree four\nfive");
    }
  });

  it("keeps both of two devices' disk changes made from the same shared state", () => {
    const first = noteDoc(null, "on");
    const second = new Y.Doc();
    Y.applyUpdate(second, docState(first));
    applyTextDiff(second, "one", "text");
    Y.applyUpdate(first, docState(second));
    // Both know the same client ids now.
    const base = docState(first);
    mergeDiskText(first, base, "one\ntwo");
    mergeDiskText(second, base, "one\nthree");
    Y.applyUpdate(first, docState(second));
    Y.applyUpdate(second, docState(first));
    expect(noteDocText(first).toString()).toBe(noteDocText(second).toString());
    expect(noteDocText(first).toString()).toMatch(/^one(\ntwo\nthree|\nthree\ntwo)$/);
  });

  it("gives the live document the disk change under the origin disk", () => {
    const live = noteDoc(null, "a");
    const base = docState(live);
    expect(watch(live, () => mergeDiskText(live, base, "ab")).map((s) => s.origin)).toEqual(["disk"]);
  });
});

describe("mergeTexts", () => {
  it.each([
    ["only ours changed", "a\nb\n", "a\nb\nours\n", "a\nb\n", "a\nb\nours\n"],
    ["only theirs changed", "a\nb\n", "a\nb\n", "theirs\na\nb\n", "theirs\na\nb\n"],
    ["both, apart", "a\nb\n", "x\n\na\nb\n", "a\nb\nc\n", "x\n\na\nb\nc\n"],
    ["both, at one place: ours first", "a\n", "a\nours\n", "a\ntheirs\n", "a\nours\ntheirs\n"],
    ["one deletes, the other adds elsewhere", "a\nb\nc\n", "a\nc\n", "a\nb\nc\nd\n", "a\nc\nd\n"],
    ["both the same", "a", "ab", "ab", "ab"],
  ])("%s", (_, base, ours, theirs, merged) => {
    expect(mergeTexts(base, ours, theirs)).toBe(merged);
  });
});
