// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import type { CalcEnv } from "../calc";
import { setUiLanguage, texts, type UiLanguage } from "../model/settings";
import { evaluationField } from "./calcState";
import { testEnv } from "./editorTesting";
import { NoteEditor, type EditorCommandsHolder, type NoteEditorProps } from "./NoteEditor";

beforeEach(() => setUiLanguage("en"));
afterEach(cleanup);

function mount(overrides: Partial<NoteEditorProps> = {}) {
  const commands: EditorCommandsHolder = { current: null };
  const changes: string[] = [];
  const props: NoteEditorProps = {
    initialText: "{@5} + 1\n2+2",
    env: testEnv,
    onChange: (t) => changes.push(t()),
    shortcuts: {},
    language: "en",
    commands,
    ...overrides,
  };
  const result = render(<NoteEditor {...props} />);
  const view = () => commands.current!.view()!;
  const rerender = (next: Partial<NoteEditorProps>) => result.rerender(<NoteEditor {...props} {...next} />);
  return { ...result, commands, changes, view, rerender };
}

describe("NoteEditor", () => {
  it("renders the editor inside the note pane and fills the commands holder", () => {
    const { container, commands, unmount } = mount();
    expect(container.querySelector(".note-pane > .note-editor > .note-cm > .cm-editor")).not.toBeNull();
    expect(commands.current?.view()).not.toBeNull();
    unmount();
    expect(commands.current).toBeNull();
  });

  it("evaluates again once for a new language, not for the same one", () => {
    const { view, rerender, container } = mount();
    const first = view().state.field(evaluationField);
    rerender({ language: "en" });
    expect(view().state.field(evaluationField)).toBe(first);
    act(() => setUiLanguage("ru"));
    rerender({ language: "ru" as UiLanguage });
    const second = view().state.field(evaluationField);
    expect(second).not.toBe(first);
    expect(container.querySelector(".cm-line")!.getAttribute("data-result")).toBe(texts().errors["deleted-line"]);
    rerender({ language: "ru" as UiLanguage });
    expect(view().state.field(evaluationField)).toBe(second);
  });

  it("redraws the pill and the chips in the new language", () => {
    const { view, rerender, container } = mount({ initialText: "Rent: 500\n{@4}" });
    act(() => view().dispatch({ selection: { anchor: 9 } }));
    const pillText = () => container.querySelector(".cm-make-var")?.textContent;
    const chipText = () => container.querySelector(".cm-chip")?.textContent;
    expect([pillText(), chipText()]).toEqual([texts().editor.makeVariable, texts().errors["deleted-line"]]);
    act(() => setUiLanguage("ru"));
    rerender({ language: "ru" as UiLanguage });
    expect([pillText(), chipText()]).toEqual([texts().editor.makeVariable, texts().errors["deleted-line"]]);
    expect(pillText()).not.toBe("+ variable");
  });

  it("evaluates again only for another environment object", () => {
    const { view, rerender } = mount();
    const first = view().state.field(evaluationField);
    rerender({ env: testEnv });
    expect(view().state.field(evaluationField)).toBe(first);
    const next: CalcEnv = { ...testEnv, decimals: 2 };
    rerender({ env: next });
    expect(view().state.field(evaluationField)).not.toBe(first);
  });

  it.each([
    [0, "one two", 0, 7],
    [1, "one two\nx", 8, 9],
    [2, "one two\nx", 0, 0],
  ])("focusLine %i of %j selects from %i to %i", (focusLine, initialText, from, to) => {
    const { view } = mount({ focusLine, initialText });
    expect([view().state.selection.main.from, view().state.selection.main.to]).toEqual([from, to]);
  });

  it("takes the focus only when nothing else has it", () => {
    const field = document.createElement("input");
    document.body.appendChild(field);
    field.focus();
    const first = mount();
    expect(document.activeElement).toBe(field);
    first.unmount();
    field.remove();
    const second = mount();
    expect(second.view().hasFocus || document.activeElement === second.view().contentDOM).toBe(true);
  });

  it("undoes and redoes through the commands holder", () => {
    const { view, commands, changes } = mount({ initialText: "1" });
    act(() => view().dispatch(view().state.update({ changes: { from: 1, insert: "2" }, userEvent: "input.type" })));
    expect(changes).toEqual(["12"]);
    act(() => commands.current!.undo());
    expect(view().state.doc.toString()).toBe("1");
    act(() => commands.current!.redo());
    expect(view().state.doc.toString()).toBe("12");
  });

  it("is bound to the shared text it is given", () => {
    const doc = new Y.Doc();
    const ytext = doc.getText("md");
    ytext.insert(0, "10");
    const { view } = mount({ initialText: "10", ytext });
    act(() => view().dispatch({ changes: { from: 2, insert: "0" } }));
    expect(ytext.toString()).toBe("100");
    act(() => doc.transact(() => ytext.insert(0, "5 + "), "disk"));
    expect(view().state.doc.toString()).toBe("5 + 100");
  });

  it("shows the toolbar with the active formats above the note, and without it still reports formats", () => {
    const { container, view } = mount({ initialText: "**bold** text" });
    expect(container.querySelector(".note-pane > .format-toolbar + .note-editor")).not.toBeNull();
    const bold = () => container.querySelector(`.format-toolbar button[aria-label="${texts().actions.bold}"]`)!;
    expect(bold().getAttribute("aria-pressed")).toBe("false");
    act(() => view().dispatch({ selection: { anchor: 4 } }));
    expect(bold().getAttribute("aria-pressed")).toBe("true");
    cleanup();

    const reported: string[][] = [];
    const plain = mount({ initialText: "**bold** text", toolbar: false, onFormats: (f) => reported.push([...f]) });
    act(() => plain.view().dispatch({ selection: { anchor: 4 } }));
    expect(plain.container.querySelector(".format-toolbar, .selection-bar")).toBeNull();
    expect(reported.at(-1)).toContain("bold");
  });
});
