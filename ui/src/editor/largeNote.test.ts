// @vitest-environment jsdom
import type { EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import { language } from "@codemirror/language";
import { Text } from "@codemirror/state";
import { CALCULATED_CHARS_LIMIT, CALCULATED_LINES_LIMIT, evaluationField, tooLongToCalculate } from "./calcState";
import { mountEditor } from "./editorTesting";
import { textTooLongToCalculate } from "./plainText";

let view: EditorView | null = null;
beforeAll(() => setUiLanguage("en"));
afterEach(() => view?.destroy());

/** A note of `lines` lines whose first line is "2+2" and whose last line has `lastLength` characters. */
function note(lines: number, lastLength = 1): string {
  return ["2+2", ...new Array<string>(lines - 2).fill("1"), "x".repeat(lastLength)].join("\n");
}

const status = (v: EditorView) => v.dom.querySelector(".status")?.textContent ?? "";

describe("a note too long to calculate", () => {
  it.each([
    ["lines at the limit", note(CALCULATED_LINES_LIMIT), true],
    ["one line more", note(CALCULATED_LINES_LIMIT + 1), false],
    ["characters at the limit", note(3, CALCULATED_CHARS_LIMIT - 6), true],
    ["one character more", note(3, CALCULATED_CHARS_LIMIT - 5), false],
  ])("%s: calculated %s", { timeout: 30_000 }, (_, doc, calculated) => {
    expect(doc.length <= CALCULATED_CHARS_LIMIT || !calculated).toBe(true);
    view = mountEditor(doc).view;
    const first = view.state.field(evaluationField).results[0];
    expect(first.kind).toBe(calculated ? "value" : "text");
    expect(status(view).includes("Too long to calculate")).toBe(!calculated);
  });

  it.each([
    note(CALCULATED_LINES_LIMIT),
    note(CALCULATED_LINES_LIMIT + 1),
    note(3, CALCULATED_CHARS_LIMIT - 6),
    note(3, CALCULATED_CHARS_LIMIT - 5),
    "",
  ])("tells a long text the same way as a long document (%#)", (doc) => {
    expect(textTooLongToCalculate(doc)).toBe(tooLongToCalculate(Text.of(doc.split("\n"))));
  });

  it("has no Markdown syntax while too long, and gets it back when short enough", () => {
    const doc = note(CALCULATED_LINES_LIMIT + 1);
    const editor = mountEditor(doc, [], undefined, { plainText: true }).view;
    view = editor;
    expect(editor.state.facet(language)).toBeNull();
    editor.dispatch({ changes: { from: 0, to: 4 } });
    expect(editor.state.facet(language)?.name).toBe("markdown");
    editor.dispatch({ changes: { from: 0, insert: "2+2\n" } });
    expect(editor.state.facet(language)).toBeNull();
  });

  it("shows no variables, chips or results while too long, and all of them once short enough", () => {
    const top = "Rent: 500 <!--#1 var-->\nMore: {@1} + 2";
    const doc = `${top}\n${new Array<string>(CALCULATED_LINES_LIMIT).fill("1").join("\n")}`;
    view = mountEditor(doc, [], undefined, { plainText: true }).view;
    const shown = (v: EditorView) => ({
      variables: [...v.contentDOM.querySelectorAll(".cm-var")].map((e) => e.textContent),
      chips: [...v.contentDOM.querySelectorAll(".cm-chip")].map((e) => e.textContent),
      results: [...v.contentDOM.querySelectorAll("[data-result]")].map((e) => e.getAttribute("data-result")),
    });
    expect(shown(view)).toEqual({ variables: [], chips: [], results: [] });
    // Deleting at the far end touches none of the first lines: they still come back.
    view.dispatch({ changes: { from: top.length, to: view.state.doc.length } });
    expect(shown(view)).toEqual({ variables: ["Rent"], chips: ["Rent"], results: ["500", "502"] });
  });

  it("keeps every line of the text, and calculates again once it is short enough", () => {
    const doc = note(CALCULATED_LINES_LIMIT + 2);
    view = mountEditor(doc).view;
    view.dispatch({ changes: { from: 3, insert: "0" } });
    expect(view.state.field(evaluationField).results).toHaveLength(CALCULATED_LINES_LIMIT + 2);
    expect(view.state.doc.toString()).toBe("2+20" + doc.slice(3));
    const end = view.state.doc.length;
    view.dispatch({ changes: { from: view.state.doc.line(view.state.doc.lines - 2).to, to: end } });
    expect(view.state.field(evaluationField).results[0]).toMatchObject({ kind: "value", value: "22" });
    expect(status(view)).toBe("");
  });
});
