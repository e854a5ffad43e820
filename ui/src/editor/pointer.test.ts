// @vitest-environment jsdom
// Pointer gestures: number scrubbing and dragging a variable's name. jsdom
// lays nothing out, so the document position under the pointer is stubbed.
import type { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { mountEditor, showCursor } from "./editorTesting";

let view: EditorView | null = null;
afterEach(() => view?.destroy());

let changes: string[] = [];

function editor(doc: string, posUnderPointer: number | null): EditorView {
  ({ view, changes } = mountEditor(doc));
  vi.spyOn(view, "posAtCoords").mockReturnValue(posUnderPointer as number);
  return view;
}

const mouse = (type: string, x: number, init: MouseEventInit = {}) =>
  new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: 10, ...init });

describe("Alt-drag scrubbing", () => {
  it("steps the number 4 px a step and back, one transaction per change", () => {
    const v = editor("7 * 2", 0);
    const updates: string[] = [];
    const line = v.contentDOM.querySelector(".cm-line")!;
    line.dispatchEvent(mouse("mousedown", 100, { altKey: true }));
    expect(document.body.classList.contains("is-scrubbing")).toBe(true);
    for (const x of [101, 109, 108, 100]) {
      window.dispatchEvent(mouse("mousemove", x));
      updates.push(v.state.doc.toString());
    }
    window.dispatchEvent(mouse("mouseup", 100));
    expect(updates).toEqual(["7 * 2", "9 * 2", "9 * 2", "7 * 2"]);
    expect(changes).toEqual(["9 * 2", "7 * 2"]);
    expect(document.body.classList.contains("is-scrubbing")).toBe(false);
    window.dispatchEvent(mouse("mousemove", 140));
    expect(v.state.doc.toString()).toBe("7 * 2");
  });

  it.each([
    ["without Alt", "7 * 2", 0, {}],
    ["over a reference token's digits", "5 <!--#3-->\n{@3} * 2", 14, { altKey: true }],
    ["outside the text", "7 * 2", null, { altKey: true }],
  ])("does nothing %s", (_name, doc, pos, init) => {
    const v = editor(doc, pos);
    v.contentDOM.querySelector(".cm-line")!.dispatchEvent(mouse("mousedown", 100, init));
    window.dispatchEvent(mouse("mousemove", 120));
    window.dispatchEvent(mouse("mouseup", 120));
    expect(v.state.doc.toString()).toBe(doc);
    expect(document.body.classList.contains("is-scrubbing")).toBe(false);
  });

  it("ends the drag instead of overwriting a number changed meanwhile", () => {
    const v = editor("7 * 2", 0);
    v.contentDOM.querySelector(".cm-line")!.dispatchEvent(mouse("mousedown", 100, { altKey: true }));
    window.dispatchEvent(mouse("mousemove", 104));
    v.dispatch({ changes: { from: 0, to: 1, insert: "3" } });
    window.dispatchEvent(mouse("mousemove", 112));
    window.dispatchEvent(mouse("mouseup", 112));
    expect(v.state.doc.toString()).toBe("3 * 2");
    expect(document.body.classList.contains("is-scrubbing")).toBe(false);
  });
});

describe("dragging a variable's name", () => {
  const doc = "Price = 15 <!--#2 var-->\nx = ";
  const name = (v: EditorView) => v.contentDOM.querySelector(".cm-var")!;

  it("inserts the variable's token where it is dropped", () => {
    const v = editor(doc, doc.length);
    name(v).dispatchEvent(mouse("mousedown", 10));
    window.dispatchEvent(mouse("mousemove", 12));
    expect(document.querySelector(".cm-drag-ghost")).toBeNull();
    window.dispatchEvent(mouse("mousemove", 30));
    expect(document.querySelector(".cm-drag-ghost")?.textContent).toBe("Price");
    expect(document.body.classList.contains("is-dragging-var")).toBe(true);
    window.dispatchEvent(mouse("mouseup", 30));
    expect(showCursor(v)).toBe("Price = 15 <!--#2 var-->\nx = {@2}|");
    expect(document.querySelector(".cm-drag-ghost")).toBeNull();
    expect(document.body.classList.contains("is-dragging-var")).toBe(false);
  });

  it("is a click that places the cursor when released within 4 px", () => {
    const v = editor(doc, 3);
    name(v).dispatchEvent(mouse("mousedown", 10));
    window.dispatchEvent(mouse("mousemove", 13));
    window.dispatchEvent(mouse("mouseup", 13));
    expect(showCursor(v)).toBe("Pri|ce = 15 <!--#2 var-->\nx = ");
  });

  it("inserts nothing on the variable's own line", () => {
    const v = editor(doc, 6);
    name(v).dispatchEvent(mouse("mousedown", 10));
    window.dispatchEvent(mouse("mousemove", 40));
    window.dispatchEvent(mouse("mouseup", 40));
    expect(v.state.doc.toString()).toBe(doc);
  });

  it("cleans up and changes nothing when the editor leaves the page during the drag", () => {
    const v = editor(doc, doc.length);
    name(v).dispatchEvent(mouse("mousedown", 10));
    window.dispatchEvent(mouse("mousemove", 40));
    v.dom.remove();
    window.dispatchEvent(mouse("mouseup", 40));
    expect(v.state.doc.toString()).toBe(doc);
    expect(document.querySelector(".cm-drag-ghost")).toBeNull();
    expect(document.body.classList.contains("is-dragging-var")).toBe(false);
  });
});
