// @vitest-environment jsdom
import { redo, undo } from "@codemirror/commands";
import { beforeEach, describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import { syntaxTree } from "@codemirror/language";
import { editorAt, marked, pressKey, typeText } from "./formatTesting";

beforeEach(() => setUiLanguage("en"));

function after(doc: string, key: string, mods: KeyboardEventInit = {}): string {
  const view = editorAt(doc);
  pressKey(view, key, mods);
  return marked(view.state);
}

describe("Enter in lists", () => {
  it.each([
    ["- |", "|"],
    ["- a\n  - |", "- a\n- |"],
    ["- a\n  - b\n    - |", "- a\n  - b\n  - |"],
    ["text\n  - |", "text\n- |"],
    ["- a\n\n  - |", "- a\n\n- |"],
    ["- [ ] |", "|"],
    ["|- [ ]   ", "|"],
    ["- [ ] buy milk|", "- [ ] buy milk\n- [ ] |"],
    // The emptied line ends the list: what follows starts a list of its own.
    ["1. a\n2. |\n3. c", "1. a\n|\n3. c"],
    ["3. x|\n4. y", "3. x\n4. |\n5. y"],
    ["1. a\n2. b|\n2. c", "1. a\n2. b\n3. |\n4. c"],
    [">|", "|"],
    ["  > |", "|"],
    // Under the quote's text the emptied line stays blank, so that what
    // follows is not read as more of the quote.
    ["> quoted\n> |", "> quoted\n\n|"],
    ["> quoted\n> |\nnext", "> quoted\n\n|\nnext"],
    ["> - item\n> |", "> - item\n\n|"],
    ["> a\n>\n> |", "> a\n>\n|"],
    ["> # Title\n> |", "> # Title\n|"],
    ["- item|", "- item\n- |"],
    ["plain|", "plain\n|"],
  ])("%j gives %j", (doc, expected) => {
    expect(after(doc, "Enter")).toBe(expected);
  });
});

describe("a quote ended with Enter", () => {
  it("does not take what is typed next into the quote", () => {
    const view = editorAt("|");
    typeText(view, "> quoted");
    pressKey(view, "Enter");
    pressKey(view, "Enter");
    typeText(view, "abc");
    pressKey(view, "Enter");
    typeText(view, "def");
    expect(marked(view.state)).toBe("> quoted\n\nabc\ndef|");
    const tree = syntaxTree(view.state).toString();
    expect(tree).toBe("Document(Blockquote(QuoteMark,Paragraph),Paragraph)");
  });
});

describe("Backspace in lists", () => {
  it.each([
    ["- [x] |done", "|done"],
    ["- a\n  - |item", "- a\n- |item"],
    ["- item\n  |more", "- item|more"],
    ["1. a\n2. |b\n3. c", "1. a\n|b\n3. c"],
    ["1. a\n  1. |b\n  2. c", "1. a\n2. |b\n  2. c"],
    ["plain|", "plai|"],
  ])("%j gives %j", (doc, expected) => {
    expect(after(doc, "Backspace")).toBe(expected);
  });
});

describe("Shift-Enter in lists", () => {
  it.each([
    ["- item|", "- item\n  |"],
    ["10. item|", "10. item\n    |"],
    ["- [ ] ta|sk", "- [ ] ta\n  |sk"],
    ["- item\n  more|", "- item\n  more\n  |"],
    ["  plain|", "  plain\n  |"],
  ])("%j gives %j", (doc, expected) => {
    expect(after(doc, "Enter", { shiftKey: true })).toBe(expected);
  });
});

describe("Tab and Shift-Tab nest and renumber", () => {
  it("Tab and Shift-Tab on the second item", () => {
    const view = editorAt("1. a\n2. |b\n3. c");
    pressKey(view, "Tab");
    expect(view.state.doc.toString()).toBe("1. a\n  2. b\n2. c");
    pressKey(view, "Tab", { shiftKey: true });
    expect(view.state.doc.toString()).toBe("1. a\n2. b\n3. c");
  });
});

describe("renumbering as part of the change", () => {
  it("a deleted item renumbers the rest, and one undo restores the old numbers", () => {
    const view = editorAt("1. a\n2. b\n3. c");
    const second = view.state.doc.line(2);
    view.dispatch({ changes: { from: second.from, to: second.to + 1 }, userEvent: "delete" });
    expect(view.state.doc.toString()).toBe("1. a\n2. c");
    undo(view);
    expect(view.state.doc.toString()).toBe("1. a\n2. b\n3. c");
    redo(view);
    expect(view.state.doc.toString()).toBe("1. a\n2. c");
  });

  it("undo and redo are left as they are", () => {
    const view = editorAt("1. a\n5. b");
    expect(view.state.doc.toString()).toBe("1. a\n5. b");
    view.dispatch({ changes: { from: 0, insert: "x" }, userEvent: "undo" });
    expect(view.state.doc.toString()).toBe("x1. a\n5. b");
  });

  it("a move of the last item to the top counts on from the moved number", () => {
    const view = editorAt("1. x\n2. y\n3. z");
    view.dispatch({
      changes: [
        { from: 0, insert: "3. z\n" },
        { from: 9, to: 14 },
      ],
      userEvent: "move.drop",
    });
    expect(view.state.doc.toString()).toBe("3. z\n4. x\n5. y");
  });
});
