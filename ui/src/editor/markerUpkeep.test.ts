// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import { EditorSelection } from "@codemirror/state";
import { runScopeHandlers, type EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { mountEditor, showCursor } from "./editorTesting";

let view: EditorView | null = null;
afterEach(() => view?.destroy());

function editor(doc: string): EditorView {
  view = mountEditor(doc).view;
  return view;
}

function press(v: EditorView, key: string): void {
  runScopeHandlers(v, new KeyboardEvent("keydown", { key }), "editor");
}

describe("typing around line-id markers", () => {
  it.each([
    // Enter at the end of a marked line's text keeps the id on that line.
    ["A| <!--#1-->\nB", "Enter", "A <!--#1-->\n|\nB"],
    // Enter inside the text: the id goes with the lower half.
    ["A|B <!--#1-->", "Enter", "A\n|B <!--#1-->"],
    ["|AB <!--#1-->", "Enter", "\n|AB <!--#1-->"],
    // Delete at the end of the text joins the next line; the marker goes to the new end.
    ["A| <!--#1-->\nB", "Delete", "A|B <!--#1-->"],
    ["A| <!--#1-->\nB\nC", "Delete", "A|B <!--#1-->\nC"],
    // Joining a marked line keeps the upper line's id only.
    ["A| <!--#1-->\nB <!--#2-->", "Delete", "A|B <!--#1-->"],
    // …and on the last line does nothing.
    ["A| <!--#1-->", "Delete", "A| <!--#1-->"],
    // Backspace joining two marked lines keeps the upper line's marker.
    ["A <!--#1-->\n|B <!--#2-->", "Backspace", "A|B <!--#1-->"],
    ["A\n|B <!--#2-->", "Backspace", "A|B <!--#2-->"],
    ["AB| <!--#1-->", "Backspace", "A| <!--#1-->"],
  ])("%j + %s gives %j", (doc, key, expected) => {
    const v = editor(doc);
    press(v, key);
    expect(showCursor(v)).toBe(expected);
  });

  it.each([
    // A deletion of exactly the hidden marker removes the character before it instead.
    ["AB <!--#1-->", 2, "delete.backward", "A| <!--#1-->"],
    // …a whole character, never half of a surrogate pair.
    ["A😀 <!--#1-->", 3, "delete.backward", "A| <!--#1-->"],
    // A marker with no visible text before it stays.
    ["<!--#1-->", 0, "delete.backward", "<!--#1-->"],
  ])("deleting the hidden marker of %j", (doc, from, userEvent, expected) => {
    const v = editor(doc);
    v.dispatch({ changes: { from, to: v.state.doc.length }, userEvent });
    expect(v.state.doc.toString()).toBe(expected.replace("|", ""));
    if (expected.includes("|")) expect(showCursor(v)).toBe(expected);
  });
});

describe("markers brought in by edits", () => {
  it.each([
    // Pasted text with a marker in the middle of a marked line: one marker, the first, at the end.
    ["A <!--#1-->", 1, 1, "X <!--#7--> Y", "AX Y <!--#7-->"],
    // A paste that replaces the end of one marked line and the start of the next.
    ["Abc <!--#1-->\nde <!--#2-->", 1, 15, "X", "AXe <!--#2-->"],
    // A paste of several lines with markers keeps each line's marker.
    ["", 0, 0, "a <!--#1-->\nb <!--#2--> c", "a <!--#1-->\nb c <!--#2-->"],
    // Trailing text after a marker moves in front of it.
    ["x <!--#3--> y", 13, 13, "z", "x yz <!--#3-->"],
    ["x <!--#3--> <!--#4 var-->", 0, 0, "w", "wx <!--#3-->"],
    ["x <!--#3 var--> y", 0, 0, "w", "wx y <!--#3 var-->"],
  ])("in %j, %i-%i ← %j gives %j", (doc, from, to, insert, expected) => {
    const v = editor(doc);
    v.dispatch({ changes: { from, to, insert }, userEvent: "input.paste" });
    expect(v.state.doc.toString()).toBe(expected);
  });

  it.each([
    // A break typed over text selected up to the marker replaces that text; the id stays above.
    ["Rent: 500 <!--#1-->\nB", 6, 19, "Rent:  <!--#1-->\n|\nB"],
    ["Rent: 500 <!--#1-->", 9, 19, "Rent: 500 <!--#1-->\n|"],
  ])("Enter over a selection in %j from %i to %i", (doc, from, to, expected) => {
    const v = editor(doc);
    v.dispatch({ selection: EditorSelection.range(from, to) });
    press(v, "Enter");
    expect(showCursor(v)).toBe(expected);
  });

  it.each([
    // A cell's text shaped like a marker is the cell's own: it stays in its cell.
    ["| a |\n| --- |\n| 1 |", "1", "x <!--#4--> y", "| a |\n| --- |\n| x <!--#4--> y |"],
    [
      "<!-- quillet:table totals-row=sum totals-col=none -->\n| a | b |\n| --- | --- |\n| 1 | 2 |",
      "a",
      "<!--#9 var-->",
      "<!-- quillet:table totals-row=sum totals-col=none -->\n| <!--#9 var--> | b |\n| --- | --- |\n| 1 | 2 |",
    ],
    // A row line that heads no table is a note line like any other.
    ["| a |\ntext", "a", "x <!--#4--> y", "| x y | <!--#4-->\ntext"],
  ])("table rows: in %j, %j ← %j gives %j", (doc, target, insert, expected) => {
    const from = doc.lastIndexOf(target);
    for (const userEvent of ["table", "input.paste"]) {
      // The leading "|" is the cursor, in front of the table's own pipes.
      const v = editor("|" + doc);
      v.dispatch({ changes: { from, to: from + target.length, insert }, userEvent });
      expect(v.state.doc.toString()).toBe(expected);
      undo(v);
      expect(v.state.doc.toString()).toBe(doc);
      v.destroy();
    }
    view = null;
  });

  it("leaves lines that the edit did not touch alone", () => {
    const v = editor("x <!--#3--> y\nz");
    v.dispatch({ changes: { from: v.state.doc.length, insert: "1" }, userEvent: "input.type" });
    expect(v.state.doc.toString()).toBe("x <!--#3--> y\nz1");
  });

  it("undoes a normalised edit in one step", () => {
    const v = editor("A <!--#1-->");
    v.dispatch({ changes: { from: 1, insert: "X <!--#7-->" }, userEvent: "input.paste" });
    expect(v.state.doc.toString()).toBe("AX <!--#7-->");
    undo(v);
    expect(v.state.doc.toString()).toBe("A <!--#1-->");
  });
});

describe("the cursor stays in the visible text", () => {
  it.each([
    ["a cursor set after the marker", "Rent: 500 <!--#3-->", 19, "Rent: 500| <!--#3-->"],
    ["a cursor set inside the marker", "Rent: 500 <!--#3-->", 14, "Rent: 500| <!--#3-->"],
    ["a cursor before the marker", "Rent: 500 <!--#3-->", 4, "Rent|: 500 <!--#3-->"],
  ])("%s", (_name, doc, pos, expected) => {
    const v = editor(doc);
    v.dispatch({ selection: EditorSelection.cursor(pos) });
    expect(showCursor(v)).toBe(expected);
  });

  it("leaves a selection that reaches over the marker alone", () => {
    const v = editor("Rent: 500 <!--#3-->\nx");
    v.dispatch({ selection: EditorSelection.range(0, 19) });
    expect(v.state.selection.main.to).toBe(19);
  });

  it.each([
    ["Rent: 500| <!--#3-->\nB", "Rent: 500 <!--#3-->\n|B"],
    ["Rent: 500| <!--#3-->", "Rent: 500| <!--#3-->"],
  ])("moves Right from the end of %j's text on to %j", (doc, expected) => {
    const v = editor(doc);
    press(v, "ArrowRight");
    expect(showCursor(v)).toBe(expected);
  });

  it("keeps the cursor in the text when End is pressed on a marked line", () => {
    const v = editor("|Rent: 500 <!--#3-->");
    press(v, "End");
    expect(showCursor(v)).toBe("Rent: 500| <!--#3-->");
  });
});

describe("the cursor around markers far outside the drawn part of a long note", () => {
  const filler = Array.from({ length: 4000 }, (_, i) => `line ${i}`).join("\n");
  const far = (doc: string) => filler + "\n" + doc + "\n" + filler;
  const at = (v: EditorView) => showCursor(v).slice(filler.length + 1, -(filler.length + 1));

  it.each([
    ["a cursor set inside the marker", "Rent: 500 <!--#3-->", 14, null, "Rent: 500| <!--#3-->"],
    ["Right from the end of the text", "Rent: 500 <!--#3-->\nB", 9, "ArrowRight", "Rent: 500 <!--#3-->\n|B"],
    ["End on the marked line", "Rent: 500 <!--#3-->", 0, "End", "Rent: 500| <!--#3-->"],
    ["Left from the next line's start", "Rent: 500 <!--#3-->\nB", 20, "ArrowLeft", "Rent: 500| <!--#3-->\nB"],
  ])("%s", (_name, doc, offset, key, expected) => {
    const v = editor(far(doc));
    // Not drawn when the cursor is sent there: what keeps the cursor out of the
    // marker must not depend on the line being on screen.
    expect([...v.contentDOM.querySelectorAll(".cm-line")].some((l) => l.textContent?.startsWith("Rent"))).toBe(false);
    v.dispatch({ selection: EditorSelection.cursor(filler.length + 1 + offset) });
    if (key) press(v, key);
    expect(at(v)).toBe(expected);
  });
});
