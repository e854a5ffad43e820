// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { loadTextColor, saveTextColor, setUiLanguage, texts } from "../../model/settings";
import { createWebPlatform } from "../../platform";
import { createEditorFiles } from "../editorFiles";
import { editorAt, marked } from "../formatTesting";
import type { EditorFiles } from "../editorFiles";
import { FormatToolbar } from "./FormatToolbar";
import { TableSizePicker } from "./TableSizePicker";

beforeEach(() => {
  setUiLanguage("en");
  localStorage.clear();
});
afterEach(cleanup);

const files = createEditorFiles(createWebPlatform(null), null);

function toolbar(doc: string, active: ReadonlySet<string> = new Set(), editorFiles: EditorFiles = files) {
  const view = editorAt(doc);
  const result = render(
    <FormatToolbar view={() => view} shortcuts={{ bold: "Mod+KeyJ" }} active={active} files={editorFiles} />,
  );
  const button = (label: string) => result.getByRole("button", { name: label });
  return { view, result, button };
}

describe("FormatToolbar", () => {
  it("shows four groups; a command runs on press, keeps the default from taking the focus, and shows its state", () => {
    const { view, result, button } = toolbar("⟨word⟩", new Set(["bold"]));
    expect(result.container.querySelectorAll(".format-toolbar > .format-group")).toHaveLength(4);
    const bold = button(texts().actions.bold);
    expect(bold.className).toBe("is-on");
    expect(bold.getAttribute("aria-pressed")).toBe("true");
    expect(bold.title).toBe(`${texts().actions.bold} (Ctrl+J)`);
    expect(button(texts().actions.italic).title).toBe(`${texts().actions.italic} (Ctrl+I)`);
    expect(button(texts().actions.link).title).toBe(texts().editor.linkHint);
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    bold.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(marked(view.state)).toBe("**⟨word⟩**");
    fireEvent.mouseDown(button(texts().window.undo));
    expect(view.state.doc.toString()).toBe("word");
  });

  it("takes the new language's labels and tooltips as soon as the language changes", () => {
    const { result } = toolbar("word");
    const labels = () =>
      [...result.container.querySelectorAll(".format-toolbar button")].map((b) => [
        b.getAttribute("aria-label"),
        b.getAttribute("title"),
      ]);
    const english = labels();
    expect(english).toContainEqual(["Bold", "Bold (Ctrl+J)"]);
    act(() => setUiLanguage("ru"));
    expect(result.getByRole("toolbar").getAttribute("aria-label")).toBe(texts().editor.formatting);
    const russian = labels();
    expect(russian).toContainEqual([texts().actions.bold, `${texts().actions.bold} (Ctrl+J)`]);
    expect(russian).toContainEqual([texts().editor.functions, texts().editor.functions]);
    expect(russian).toContainEqual([texts().window.undo, `${texts().window.undo} (Ctrl+Z)`]);
    for (const [i, [label]] of english.entries()) if (label) expect(russian[i][0]).not.toBe(label);
    act(() => setUiLanguage("en"));
    expect(labels()).toEqual(english);
  });

  it("remembers the text colour: red at first, none once picked, and so at the next start", () => {
    expect(loadTextColor()).toBeNull();
    const first = toolbar("⟨word⟩");
    const t = texts().editor;
    fireEvent.click(first.button(`${t.textColor}: ${t.colors.red}`));
    expect(first.view.state.doc.toString()).toBe('<span style="color:red">word</span>');
    fireEvent.click(first.button(t.textColor));
    fireEvent.click(first.result.getByRole("menuitem", { name: t.defaultColor }));
    expect(first.view.state.doc.toString()).toBe("word");
    expect(loadTextColor()).toBe("");
    cleanup();
    const second = toolbar("⟨word⟩");
    expect(second.button(`${t.textColor}: ${t.defaultColor}`)).toBeTruthy();
    saveTextColor("blue");
  });

  it("the text-style menu is lit by a heading and stays open after a command", () => {
    const { view, result, button } = toolbar("|Title", new Set(["h2"]));
    const menu = button(texts().editor.textStyle);
    expect(menu.className).toBe("is-on");
    fireEvent.click(menu);
    fireEvent.mouseDown(button(texts().actions.h1));
    expect(view.state.doc.toString()).toBe("# Title");
    expect(result.container.querySelector(".format-menu")).not.toBeNull();
    expect(button(texts().editor.lists).className).toBe("");
  });

  it("the attach button's chooser stores each choice, so one file chosen twice gives two links", async () => {
    let saved = 0;
    const store: EditorFiles = { ...files, save: async (name) => `.files/${++saved}-${name}` };
    const { result, view } = toolbar("|", new Set(), store);
    const input = result.container.querySelector<HTMLInputElement>('input[type="file"]')!;
    // jsdom's File cannot give its bytes; the chooser's list holds what a browser's would.
    const file = { name: "a.txt", type: "text/plain", arrayBuffer: async () => new ArrayBuffer(1) };
    for (let i = 1; i <= 2; i++) {
      Object.defineProperty(input, "files", { value: [file], configurable: true });
      fireEvent.change(input);
      expect(input.value).toBe("");
      await waitFor(() => expect(saved).toBe(i));
    }
    await waitFor(() => expect(view.state.doc.toString().match(/\(\.files\/\d-a\.txt\)/g)).toHaveLength(2));
  });
});

describe("TableSizePicker", () => {
  it("hovering lights a block and names its size; a click picks it; typed sizes are clamped", () => {
    const picked: unknown[] = [];
    const result = render(<TableSizePicker title="Table" label="T" onPick={(s) => picked.push(s)} />);
    const t = texts().editor.tableSize;
    fireEvent.click(result.getByRole("button", { name: "Table" }));
    const cell = result.getByRole("button", { name: t.size(4, 2) });
    fireEvent.mouseEnter(cell);
    expect(result.container.querySelectorAll(".size-grid .is-on")).toHaveLength(8);
    expect(result.container.querySelector(".size-label")!.textContent).toBe(t.size(4, 2));
    fireEvent.click(cell);
    expect(picked).toEqual([{ cols: 4, rows: 2 }]);
    expect(result.queryByRole("dialog")).toBeNull();

    fireEvent.click(result.getByRole("button", { name: "Table" }));
    const [cols, rows] = result.getAllByRole("spinbutton") as HTMLInputElement[];
    expect([cols.min, cols.max, rows.min, rows.max]).toEqual(["1", "26", "1", "200"]);
    act(() => {
      fireEvent.change(cols, { target: { value: "40" } });
      fireEvent.change(rows, { target: { value: "0" } });
    });
    fireEvent.click(result.getByRole("button", { name: t.insert }));
    expect(picked[1]).toEqual({ cols: 26, rows: 1 });
  });
});
