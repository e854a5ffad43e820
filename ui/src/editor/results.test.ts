// @vitest-environment jsdom
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { CalcEnv } from "../calc";
import { setUiLanguage, texts } from "../model/settings";
import { setCalcEnv } from "./calcState";
import { mountEditor, showCursor, testEnv } from "./editorTesting";
import { isNumberColumn } from "./numberPaste";

let view: EditorView | null = null;
beforeAll(() => setUiLanguage("en"));
afterEach(() => view?.destroy());

function editor(doc: string, env?: CalcEnv): EditorView {
  view = mountEditor(doc, [], env).view;
  return view;
}

const lineEl = (v: EditorView, index: number) => v.contentDOM.querySelectorAll<HTMLElement>(".cm-line")[index];

function attributesOf(el: HTMLElement): Record<string, string> {
  const out: Record<string, string> = {};
  for (const name of ["data-result", "data-copy", "data-plain", "spellcheck"]) {
    const value = el.getAttribute(name);
    if (value !== null) out[name] = value;
  }
  if (el.classList.contains("cm-calc-line")) out.class = "cm-calc-line";
  return out;
}

describe("line attributes", () => {
  it.each([
    ["2+2", { class: "cm-calc-line", "data-result": "4", "data-copy": "4", spellcheck: "false" }],
    [
      "Price: 15",
      { class: "cm-calc-line", "data-result": "15", "data-copy": "15", "data-plain": "", spellcheck: "false" },
    ],
    ["Price: 15 * 2", { class: "cm-calc-line", "data-result": "30", "data-copy": "30", spellcheck: "false" }],
    ["milk", {}],
    ["", {}],
    ["{@5} + 1", { class: "cm-calc-line", "data-result": "line deleted", spellcheck: "false" }],
  ])("%j", (doc, expected) => {
    expect(attributesOf(lineEl(editor(doc), 0))).toEqual(expected);
  });

  it("tells a labelled plain number from the same number unlabelled", () => {
    const v = editor("Price: 15\n15\nCost: 15");
    expect([0, 1, 2].map((i) => lineEl(v, i).hasAttribute("data-plain"))).toEqual([true, false, true]);
    v.dispatch({ changes: { from: 0, insert: "x" } });
    expect([0, 1, 2].map((i) => lineEl(v, i).hasAttribute("data-plain"))).toEqual([true, false, true]);
  });

  it("follows the text as it is edited", () => {
    const v = editor("2+2");
    v.dispatch({ changes: { from: 3, insert: "*10" } });
    expect(lineEl(v, 0).getAttribute("data-result")).toBe("22");
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: "milk" } });
    expect(lineEl(v, 0).hasAttribute("data-result")).toBe(false);
  });
});

describe("result click zone", () => {
  // jsdom has no layout: the line's end is put at x = 100 and the result
  // measures 0 px (no canvas), so the zone is 102 < x <= 104.
  function withEnd(v: EditorView) {
    vi.spyOn(v, "coordsAtPos").mockReturnValue({ left: 100, right: 100, top: 10, bottom: 30 });
    vi.spyOn(v, "posAtCoords").mockReturnValue(null);
  }

  function press(v: EditorView, index: number, x: number, init: MouseEventInit = {}) {
    const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, clientX: x, clientY: 20, ...init });
    const el = lineEl(v, index);
    el.dispatchEvent(event);
    return el.classList.contains("is-copied");
  }

  it.each([
    [103, true],
    [104, true],
    [102, false],
    [101, false],
    [106, false],
  ])("a press at x = %i is in the zone: %s", (x, inZone) => {
    const v = editor("2+2");
    withEnd(v);
    expect(press(v, 0, x)).toBe(inZone);
  });

  it("is not in the zone on an earlier visual row of the line", () => {
    const v = editor("2+2");
    withEnd(v);
    lineEl(v, 0).dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientX: 103, clientY: 5 }));
    expect(lineEl(v, 0).classList.contains("is-copied")).toBe(false);
  });

  it("inserts a reference with Ctrl, and nothing on the cursor's own line", () => {
    const v = editor("Rent: 500 * 2\n|");
    withEnd(v);
    expect(press(v, 0, 103, { ctrlKey: true })).toBe(false);
    expect(showCursor(v)).toBe("Rent: 500 * 2 <!--#1-->\n{@1}|");
    v.dispatch({ selection: EditorSelection.cursor(2) });
    press(v, 0, 103, { metaKey: true });
    expect(v.state.doc.toString()).toBe("Rent: 500 * 2 <!--#1-->\n{@1}");
  });

  it("leaves error lines to the editor", () => {
    const v = editor("{@5} + 1");
    withEnd(v);
    expect(press(v, 0, 103)).toBe(false);
    expect(v.state.doc.toString()).toBe("{@5} + 1");
  });
});

describe("status panel", () => {
  const status = (v: EditorView) => v.dom.querySelector(".status")!;
  const select = (v: EditorView, from: number, to: number) =>
    v.dispatch({ selection: EditorSelection.range(from, to) });

  it.each([
    ["three value lines and a text line", "10\n20\nmilk\n30", [0, 12], "Count: 3 Sum: 60 Average: 20"],
    ["a selection ending at the start of a line", "10\n20\n30", [0, 6], "Count: 2 Sum: 30 Average: 15"],
    ["text lines only", "milk\nbread", [0, 10], ""],
    ["a collapsed cursor", "10\n20", [2, 2], ""],
    ["values that do not add up", "2\n3 km", [0, 6], "Count: 2 Sum: — Average: —"],
  ])("%s", (_name, doc, [from, to], expected) => {
    const v = editor(doc);
    select(v, from, to);
    expect([...status(v).children].map((c) => c.textContent).join(" ")).toBe(expected);
  });

  it("makes the values copyable", () => {
    const v = editor("10\n20");
    select(v, 0, 5);
    const values = [...status(v).querySelectorAll("b.copy-value")];
    expect(values.map((b) => b.getAttribute("title"))).toEqual([texts().copy("30"), texts().copy("15")]);
  });

  it("tells the rates' date, or that there are none, when the note uses foreign money", () => {
    const v = editor("10 USD\n5");
    select(v, 0, 8);
    expect(status(v).querySelector(".status-muted")?.textContent).toBe(texts().status.noRates);
    v.dispatch({ effects: setCalcEnv.of({ ...testEnv, rates: { date: "2025-03-07", rates: { USD: 1.1 } } }) });
    expect(status(v).querySelector(".status-muted")?.textContent).toBe(texts().status.rates("07.03.2025"));
    select(v, 0, 0);
    expect(status(v).textContent).toBe("");
  });
});

describe("pasting numbers", () => {
  it.each([
    ["10\n20\n\n30", true],
    ["10\n20", true],
    ["- Rent: 500\n- Food: 20", true],
    ["1. 10\n2. 20,5 €", true],
    ["Rent: 1 000\nFood: 20 $", true],
    ["10", false],
    ["10\n\n", false],
    ["10\nabc", false],
    ["Rent 2: 10\nx: 20", false],
    ["- [ ] 10\n- [ ] 20", false],
  ])("%j is a column of numbers: %s", (text, expected) => {
    expect(isNumberColumn(text)).toBe(expected);
  });

  it("selects a pasted column of numbers and the panel sums it", () => {
    const v = editor("Costs\n|");
    v.dispatch(v.state.replaceSelection("10\n20\n\n30"), { userEvent: "input.paste" });
    expect(showCursor(v)).toBe("Costs\n[10\n20\n\n30]");
    expect(v.dom.querySelector(".status")!.textContent).toContain("60");
  });

  it.each([
    ["a single number", "10", "input.paste"],
    ["typed numbers", "10\n20", "input.type"],
  ])("leaves the cursor after %s", (_name, text, userEvent) => {
    const v = editor("|");
    v.dispatch(v.state.replaceSelection(text), { userEvent });
    expect(showCursor(v)).toBe(`${text}|`);
  });
});
