// @vitest-environment jsdom
import { EditorSelection } from "@codemirror/state";
import { runScopeHandlers, type EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { setUiLanguage, texts } from "../model/settings";
import { mountEditor, showCursor } from "./editorTesting";
import { ensureLineId, insertReference } from "./lineIds";
import { dropVariable } from "./variables";

let view: EditorView | null = null;
beforeAll(() => setUiLanguage("en"));
afterEach(() => view?.destroy());

function editor(doc: string): EditorView {
  view = mountEditor(doc).view;
  return view;
}

function press(v: EditorView, key: string): void {
  runScopeHandlers(v, new KeyboardEvent("keydown", { key }), "editor");
}

const chips = (v: EditorView) =>
  [...v.contentDOM.querySelectorAll(".cm-chip")].map((c) => `${c.className}: ${c.textContent}`);

describe("Tab on a named value line", () => {
  it.each([
    ["Price = 15|\nA <!--#4-->", "Price = 15 <!--#5 var-->\nA <!--#4-->"],
    ["Price = 15|", "Price = 15 <!--#1 var-->"],
    ["Price = 15  |", "Price = 15   <!--#1 var-->"],
    ["Price = 15| <!--#2-->", "Price = 15 <!--#2 var-->"],
    ["- **Rent**: 500|", "- **Rent**: 500 <!--#1 var-->"],
  ])("%j becomes %j", (doc, expected) => {
    const v = editor(doc);
    press(v, "Tab");
    expect(v.state.doc.toString()).toBe(expected);
  });

  it.each([
    ["the cursor before the number", "Price = |15"],
    ["a text result", "Price = abc|"],
    ["a variable already", "Price = 15| <!--#2 var-->"],
    ["a line without a name", "15 + 2|"],
    ["a selection", "Price = [15]"],
  ])("indents instead with %s", (_name, doc) => {
    const v = editor(doc.replace(/[[\]]/g, ""));
    if (doc.includes("[")) v.dispatch({ selection: EditorSelection.range(doc.indexOf("["), doc.indexOf("]") - 1) });
    const before = v.state.doc.toString();
    press(v, "Tab");
    const after = v.state.doc.toString();
    expect(after).not.toBe(before);
    expect(after.trimStart()).toBe(before);
  });

  it("underlines the variable's name and offers the pill only on the cursor's named value line", () => {
    const v = editor("Rent: 500|\nFood: 20\nmilk: abc");
    const pill = () => v.contentDOM.querySelector(".cm-make-var");
    expect(pill()?.textContent).toBe(texts().editor.makeVariable);
    v.dispatch({ selection: EditorSelection.cursor(v.state.doc.line(3).to) });
    expect(pill()).toBeNull();
    v.dispatch({ selection: EditorSelection.cursor(v.state.doc.line(2).to) });
    pill()!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    expect(v.state.doc.toString()).toBe("Rent: 500\nFood: 20 <!--#1 var-->\nmilk: abc");
    expect(showCursor(v)).toContain("Food: 20| <!--#1 var-->");
    const name = v.contentDOM.querySelector(".cm-var") as HTMLElement;
    expect(name.textContent).toBe("Food");
    expect(name.dataset.varId).toBe("1");
    expect(pill()).toBeNull();
  });
});

describe("references", () => {
  it("gives the target line an id and puts a chip with its title at the cursor", () => {
    const v = editor("Rent: 500 €\nB <!--#4-->\n|");
    insertReference(v, 0);
    expect(showCursor(v)).toBe("Rent: 500 € <!--#5-->\nB <!--#4-->\n{@5}|");
    expect(chips(v)).toEqual(["cm-chip: Rent"]);
  });

  it("replaces the selection and reuses an existing id", () => {
    const v = editor("10 <!--#2-->\nx = 3 * 4");
    v.dispatch({ selection: EditorSelection.range(17, 18) });
    insertReference(v, 0);
    expect(showCursor(v)).toBe("10 <!--#2-->\nx = {@2}| * 4");
    expect(v.contentDOM.querySelectorAll(".cm-line")[1].getAttribute("data-result")).toBe("40");
  });

  it("does nothing from the referenced line itself", () => {
    const v = editor("2+2|");
    insertReference(v, 0);
    expect(v.state.doc.toString()).toBe("2+2");
  });

  it("shows a broken chip and the line's error for an id no line carries", () => {
    const v = editor("{@9} * 2");
    expect(chips(v)).toEqual([`cm-chip cm-chip-broken: ${texts().errors["deleted-line"]}`]);
    const line = v.contentDOM.querySelector(".cm-line")!;
    expect(line.getAttribute("data-result")).toBe(texts().errors["deleted-line"]);
    expect(line.hasAttribute("data-copy")).toBe(false);
  });

  it("removes a whole token with one Backspace", () => {
    const v = editor("5 <!--#3-->\n{@3}| + 1");
    press(v, "Backspace");
    expect(v.state.doc.toString()).toBe("5 <!--#3-->\n + 1");
  });

  it("hands out the highest id again once its line is gone", () => {
    const v = editor("A <!--#3-->\nB <!--#7-->\nC\n{@7}");
    v.dispatch({ changes: { from: v.state.doc.line(2).from, to: v.state.doc.line(3).from } });
    expect(chips(v)).toEqual([`cm-chip cm-chip-broken: ${texts().errors["deleted-line"]}`]);
    const { id, changes } = ensureLineId(v.state, 1);
    expect(id).toBe(4);
    v.dispatch({ changes });
    expect(v.state.doc.toString()).toBe("A <!--#3-->\nC <!--#4-->\n{@7}");
  });

  it("follows a renamed line in its chips", () => {
    const v = editor("Rent: 500 <!--#1-->\n{@1} * 2");
    v.dispatch({ changes: { from: 0, to: 4, insert: "Lease" } });
    expect(chips(v)).toEqual(["cm-chip: Lease"]);
  });

  it("drops a variable's token into another line but not into its own", () => {
    const v = editor("Price = 15 <!--#2 var-->\nx = ");
    expect(dropVariable(v, 2, 5)).toBe(false);
    expect(dropVariable(v, 2, v.state.doc.length)).toBe(true);
    expect(showCursor(v)).toBe("Price = 15 <!--#2 var-->\nx = {@2}|");
  });
});
