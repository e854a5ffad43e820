// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import { beforeEach, describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import { editorAt, marked, typeText } from "./formatTesting";

beforeEach(() => setUiLanguage("en"));

function keydown(target: EventTarget, key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("typed characters from the key press", () => {
  // Each case typed key by key must end as the same text and cursor as typed through the input path.
  it.each([
    ["plain text", "note |", "abc"],
    ["quotes by language", "say |", '"hi"'],
    ["dash", "a |", "-- b"],
    ["inside a bold span", "**bo|ld**", "x"],
    ["over a selection", "one [two] three", "2"],
    ["a calculation line", "12 + |", "3"],
    ["pending marker pair", "text |", "**b"],
  ])("%s", (_name, doc, typed) => {
    const byKey = editorAt(doc);
    const byInput = editorAt(doc);
    for (const ch of typed) {
      const event = keydown(byKey.contentDOM, ch);
      expect(event.defaultPrevented).toBe(true);
    }
    typeText(byInput, typed);
    expect(marked(byKey.state)).toBe(marked(byInput.state));
  });

  it("is one typing step for undo, as typed text is", () => {
    const view = editorAt("x |");
    for (const ch of "abc") keydown(view.contentDOM, ch);
    undo(view);
    expect(marked(view.state)).toBe("x |");
  });

  it.each([
    ["Control", "q", { ctrlKey: true }],
    ["Alt", "x", { altKey: true }],
    ["Meta", "v", { metaKey: true }],
    ["a dead key", "Dead", {}],
    ["a function key", "F2", {}],
    ["a composition", "a", { isComposing: true }],
    ["the composition key code", "a", { keyCode: 229 }],
  ])("leaves a key with %s to the browser", (_name, key, init) => {
    const view = editorAt("ab|");
    const event = keydown(view.contentDOM, key, init);
    expect(event.defaultPrevented).toBe(false);
    expect(marked(view.state)).toBe("ab|");
  });

  it("leaves keys to a read-only editor and to controls inside the editor", () => {
    const readOnly = editorAt("ab|", [EditorState.readOnly.of(true)]);
    expect(keydown(readOnly.contentDOM, "c").defaultPrevented).toBe(false);
    expect(marked(readOnly.state)).toBe("ab|");

    const view = editorAt("ab|");
    const input = document.createElement("input");
    view.contentDOM.appendChild(input);
    expect(keydown(input, "c").defaultPrevented).toBe(false);
    expect(view.state.doc.toString()).toBe("ab");
  });

  it("a key binding takes its key first", () => {
    let ran = 0;
    const view = editorAt("ab|", [keymap.of([{ key: "q", run: () => ++ran > 0 }])]);
    keydown(view.contentDOM, "q");
    expect(ran).toBe(1);
    expect(marked(view.state)).toBe("ab|");
  });
});
