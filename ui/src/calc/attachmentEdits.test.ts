import { describe, expect, it } from "vitest";
import { attachmentRemovalRange, moveAttachmentLink, placeAttachmentLinks, type TextChange } from "./attachmentEdits";
import { parseAttachmentLinks } from "./attachments";

const A = "![a](.files/a.png)";
const B = "![b](.files/b.png)";

// "‸" marks the cursor in these texts.
function place(marked: string, links: string[]): string {
  const cursor = marked.indexOf("‸");
  const text = marked.replace("‸", "");
  const { change, cursor: after } = placeAttachmentLinks(text, cursor, links);
  expect(change.to).toBe(change.from);
  const next = text.slice(0, change.from) + change.insert + text.slice(change.to);
  return next.slice(0, after) + "‸" + next.slice(after);
}

function apply(text: string, changes: TextChange[]): string {
  // Both changes are in positions of the text before; apply the later one first.
  const sorted = [...changes].sort((x, y) => y.from - x.from);
  return sorted.reduce((t, c) => t.slice(0, c.from) + c.insert + t.slice(c.to), text);
}

describe("placeAttachmentLinks", () => {
  it.each([
    // On a line of links: at the cursor, spaced from its neighbours.
    [`${A}‸`, [B], `${A} ${B}‸`],
    [`‸${A}`, [B], `${B}‸ ${A}`],
    [`${A} ‸`, [B], `${A} ${B}‸`],
    // A blank line below a line of links: the run joins that line, the cursor stays.
    [`x\n${A}\n‸`, [B], `x\n${A} ${B}\n‸`],
    [`${A}\n  ‸\nmore`, [B], `${A} ${B}\n  ‸\nmore`],
    // Anywhere else: a line of its own.
    [`Total 5‸`, [A, B], `Total 5\n${A} ${B}\n‸`],
    [`Total ‸5`, [A], `Total \n${A}\n‸5`],
    [`‸`, [A], `${A}\n‸`],
    [`x\n‸`, [A], `x\n${A}\n‸`],
    // The first line has no line above to join.
    [`‸\n${A}`, [B], `${B}\n‸\n${A}`],
  ])("%j + %j → %j", (marked, links, result) => {
    expect(place(marked, links)).toBe(result);
  });

  it("gathers pictures pasted one after another on one line", () => {
    const first = place("Lunch 12‸", [A]);
    expect(place(first, [B])).toBe(`Lunch 12\n${A} ${B}\n‸`);
  });
});

describe("moveAttachmentLink", () => {
  const move = (text: string, target: number) => {
    const [link] = parseAttachmentLinks(text);
    const changes = moveAttachmentLink(text, link.from, link.to, target);
    return changes && apply(text, changes);
  };

  it.each([
    // Onto the link itself, its ends included: no move.
    [`x ${A} y`, 2, null],
    [`x ${A} y`, 2 + A.length, null],
    [`x ${A} y`, 5, null],
    // Forward and back; the space before it goes along, else the one after it.
    [`${A} one two`, A.length + 4, `one ${A} two`],
    [`one two ${A}`, 3, `one ${A} two`],
    [`one ${A}`, 0, `${A} one`],
    [`${A}\nnext`, A.length + 1, `\n${A} next`],
    [`one${A}two`, 0, `${A} onetwo`],
  ])("%j to %i → %j", (text, target, result) => {
    expect(move(text, target)).toBe(result);
  });

  it("orders the changes by where they fall", () => {
    const text = `one ${A} two`;
    const back = moveAttachmentLink(text, 4, 4 + A.length, 0)!;
    expect(back.map((c) => c.insert === "")).toEqual([false, true]);
    const forward = moveAttachmentLink(text, 4, 4 + A.length, text.length)!;
    expect(forward.map((c) => c.insert === "")).toEqual([true, false]);
  });
});

describe("attachmentRemovalRange", () => {
  const remove = (text: string) => {
    const [link] = parseAttachmentLinks(text);
    const { from, to } = attachmentRemovalRange(text, link.from, link.to);
    return text.slice(0, from) + text.slice(to);
  };

  it.each([
    // Alone on its line: the line and one line break go.
    [`one\n${A}\ntwo`, "one\ntwo"],
    [`one\n  ${A} \ntwo`, "one\ntwo"],
    [`one\n${A}`, "one"],
    [`${A}\ntwo`, "two"],
    [A, ""],
    // Inside text: the link and one neighbouring space.
    [`one ${A} two`, "one two"],
    [`${A} two`, "two"],
    [`one${A}two`, "onetwo"],
  ])("%j → %j", (text, result) => {
    expect(remove(text)).toBe(result);
  });
});
