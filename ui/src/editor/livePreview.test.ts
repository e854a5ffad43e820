// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import type { EditorState } from "@codemirror/state";
import type { Decoration } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { editorAt, parsed } from "./formatTesting";
import { BulletWidget, previewDecorations, TaskCheckboxWidget } from "./livePreview";

/** What the preview does with a note: hidden texts, widgets, marks and line classes. */
function preview(state: EditorState) {
  const sets = previewDecorations(state, [{ from: 0, to: state.doc.length }]);
  const hidden: string[] = [];
  sets.hidden.between(0, state.doc.length, (from, to, deco: Decoration) => {
    const widget = deco.spec.widget;
    const text = state.sliceDoc(from, to);
    hidden.push(widget instanceof BulletWidget ? `•${text}` : widget instanceof TaskCheckboxWidget ? `☐${text}` : text);
  });
  const marks: string[] = [];
  sets.marks.between(0, state.doc.length, (from, to, deco: Decoration) => {
    const cls = deco.spec.class as string;
    marks.push(from === to ? `line:${cls}` : `${cls}:${state.sliceDoc(from, to)}`);
  });
  return { hidden, marks };
}

describe("live preview", () => {
  it("a box toggles its own line, also after the lines above it changed", () => {
    const view = editorAt("- [ ] one\n- [ ] two");
    view.dispatch({ changes: { from: 0, insert: "intro\n" } });
    parsed(view);
    const boxes = view.contentDOM.querySelectorAll("input.md-task");
    boxes[1].dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe("intro\n- [ ] one\n- [x] two");
  });

  it.each([
    ["**a**", ["**", "**"], []],
    ["2*3*4", [], []],
    ["we bought 2*3*4 apples", [], []],
    ["milk 2*45\nmilk 2*45", [], []],
    ["*2*3*", ["*", "*"], []],
    ["## Title", ["## "], []],
    ["1. a", [], []],
    ["- a", ["•-"], []],
    ["- [ ] a", ["- ", "☐[ ]"], []],
    ["- [x] a", ["- ", "☐[x]"], ["line:md-task-done"]],
    ["- 2+2", ["•-"], []],
    ["text\n---", ["---"], ["line:md-rule"]],
    ["```js\ncode\n```", ["```", "```"], []],
    ["[a](https://x.org)", ["[", "]", "(", "https://x.org", ")"], ["md-link:[a](https://x.org)"]],
    ["![alt](https://x.org/p.png)", ["![", "]", "(", ")"], ["md-link:![alt](https://x.org/p.png)"]],
    // Addresses that cannot open are not drawn as links.
    ["![alt](pic.png)", ["![", "]", "(", ")"], []],
    ["[a](ftp://x.org)", ["[", "]", "(", "ftp://x.org", ")"], []],
    ["[a](notes/b.md)", ["[", "]", "(", "notes/b.md", ")"], []],
    ["[a](www.x.org)", ["[", "]", "(", "www.x.org", ")"], ["md-link:[a](www.x.org)"]],
    ["<https://x.org>", ["<", ">"], []],
    ["[🎙 rec](.files/a.m4a)", [], []],
    ["- a\n  more\n\n  not", ["•-", "  "], []],
    ["10. a\n  short", [], []],
    ["<u>u</u> ==h==", ["<u>", "</u>", "==", "=="], ["md-underline:<u>u</u>", "md-highlight:==h=="]],
    [
      '<span style="color:red">r</span>',
      ['<span style="color:red">', "</span>"],
      ['md-color md-color-red:<span style="color:red">r</span>'],
    ],
    ["~~s~~ `c`", ["~~", "~~", "`", "`"], []],
    ["## 2+2", [], []],
    ["## Title <!--#3-->", ["## "], []],
  ])("%j hides %j and marks %j", (doc, hidden, marks) => {
    const result = preview(editorAt(doc).state);
    expect(result.hidden).toEqual(hidden);
    expect(result.marks).toEqual(marks);
  });

  it("draws markers hidden and formatted text with its classes", () => {
    const view = editorAt("# Head\n**bold** and [a](https://x.org)");
    const lines = [...view.contentDOM.querySelectorAll(".cm-line")].map((l) => l.textContent);
    expect(lines).toEqual(["Head", "bold and a"]);
    expect(view.contentDOM.querySelector(".md-h1")?.textContent).toBe("Head");
    expect(view.contentDOM.querySelector(".md-strong")?.textContent).toBe("bold");
    expect(view.contentDOM.querySelector(".md-link")?.textContent).toBe("a");
  });

  it("shows a sign between digits on a text line as typed, never as italics", () => {
    const view = editorAt("milk 2*45\nmilk 2*45\nwe bought 2*3*4 apples");
    const lines = [...view.contentDOM.querySelectorAll(".cm-line")].map((l) => l.textContent);
    expect(lines).toEqual(["milk 2*45", "milk 2*45", "we bought 2*3*4 apples"]);
    expect(view.contentDOM.querySelector(".md-em")).toBeNull();
  });

  it("a press on a task box writes x, undo takes it back, a second press the blank", () => {
    const view = editorAt("- [ ] task");
    const box = () => view.contentDOM.querySelector("input.md-task") as HTMLInputElement;
    expect(box().checked).toBe(false);
    box().dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe("- [x] task");
    expect(box().checked).toBe(true);
    expect(view.contentDOM.querySelector(".md-task-done")).not.toBeNull();
    undo(view);
    expect(view.state.doc.toString()).toBe("- [ ] task");
    box().dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    box().dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe("- [ ] task");
  });
});
