// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CalcEnv } from "../../calc/types";
import { parseTable, serializeTableEmbedded } from "../../tables/model";
import { ENTER_TABLE_EVENT, TableEditor, type EmbeddedTable } from "./TableEditor";

afterEach(cleanup);

// jsdom lays nothing out and has no scrolling.
Element.prototype.scrollIntoView ??= () => undefined;

const env: CalcEnv = { now: new Date(2026, 2, 15, 12), rates: null, decimals: null };
// Written without a marker line and with other spacing: showing it must not rewrite it.
const loose = "|a|b|\n|-|-|\n|1|=A1*2|\n|3|x|";

/** A grid in a host that takes each written text back in, as the note editor does. */
function mount(text = loose, undoAtOnce = false) {
  const onChange = vi.fn<(text: string) => void>();
  const embedded: EmbeddedTable & Record<string, ReturnType<typeof vi.fn>> = {
    undo: vi.fn(),
    redo: vi.fn(),
    leave: vi.fn(),
    remove: vi.fn(),
  };
  let setText: (text: string) => void = () => undefined;
  function Host() {
    const [current, set] = useState(text);
    // The note editor renders the grid again on every text it hands over, equal or not.
    const [, setTick] = useState(0);
    setText = set;
    const write = (next: string) => {
      onChange(next);
      set(next);
      // An undo that reaches the host before the grid renders its own text again.
      if (undoAtOnce) set(text);
      setTick((n) => n + 1);
    };
    return <TableEditor initialText={current} env={env} onChange={write} embedded={embedded} />;
  }
  const view = render(<Host />);
  const root = view.container.querySelector<HTMLElement>(".table-block")!;
  const catcher = root.querySelector<HTMLTextAreaElement>(".key-catcher")!;
  const cell = (row: number, col: number) => root.querySelector<HTMLElement>(`[data-cell="${row}:${col}"]`)!;
  /** A change of the table made elsewhere (undo, another window). */
  const outside = (next: string) => act(() => setText(next));
  const enter = (where: "first" | "last") =>
    act(() => root.dispatchEvent(new CustomEvent(ENTER_TABLE_EVENT, { detail: where })));
  const written = () => onChange.mock.calls.map((call) => parseTable(call[0]));
  return { root, catcher, cell, onChange, embedded, outside, enter, written };
}

const selected = (root: HTMLElement) =>
  [...root.querySelectorAll(".cell.is-selected")].map((td) => td.getAttribute("data-cell"));

describe("TableEditor", () => {
  it("writes nothing when shown or when its own text comes back", () => {
    const grid = mount();
    expect(grid.cell(0, 1).textContent).toBe("2");
    expect(grid.onChange).not.toHaveBeenCalled();
    grid.enter("first");
    fireEvent.keyDown(grid.catcher, { key: "Backspace" });
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    // The host took the text back in; the grid wrote nothing more.
    fireEvent.keyDown(grid.catcher, { key: "ArrowRight" });
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    expect(grid.written()[0].rows[0]).toEqual(["", "=A1*2"]);
  });

  it("enters at the first or last data row and gives the key catcher the focus", () => {
    const grid = mount();
    grid.enter("last");
    expect(selected(grid.root)).toEqual(["1:0"]);
    expect(document.activeElement).toBe(grid.catcher);
    grid.enter("first");
    expect(selected(grid.root)).toEqual(["0:0"]);
  });

  it.each<[string, Record<string, unknown>, keyof EmbeddedTable, unknown[]]>([
    ["Escape leaves downward", { key: "Escape" }, "leave", ["down"]],
    ["ArrowUp on the first row leaves upward", { key: "ArrowUp" }, "leave", ["up"]],
    ["Ctrl+Z is the note's undo", { key: "z", code: "KeyZ", ctrlKey: true }, "undo", []],
    ["Ctrl+Shift+Z is the note's redo", { key: "Z", code: "KeyZ", ctrlKey: true, shiftKey: true }, "redo", []],
    ["Ctrl+Y is the note's redo", { key: "y", code: "KeyY", ctrlKey: true }, "redo", []],
  ])("%s", (_name, key, member, args) => {
    const grid = mount();
    grid.enter("first");
    const press = new KeyboardEvent("keydown", { ...key, bubbles: true, cancelable: true });
    act(() => void grid.catcher.dispatchEvent(press));
    expect(grid.embedded[member]).toHaveBeenCalledWith(...args);
    expect(press.defaultPrevented).toBe(true);
  });

  it("moves, extends and does not leave with Shift or Ctrl held", () => {
    const grid = mount();
    grid.enter("first");
    fireEvent.keyDown(grid.catcher, { key: "ArrowUp", shiftKey: true });
    fireEvent.keyDown(grid.catcher, { key: "ArrowUp", ctrlKey: true });
    expect(grid.embedded.leave).not.toHaveBeenCalled();
    fireEvent.keyDown(grid.catcher, { key: "ArrowRight" });
    fireEvent.keyDown(grid.catcher, { key: "ArrowDown", shiftKey: true });
    expect(selected(grid.root)).toEqual(["0:1", "1:1"]);
    fireEvent.keyDown(grid.catcher, { key: "Tab", shiftKey: true });
    expect(selected(grid.root)).toEqual(["1:0"]);
    fireEvent.keyDown(grid.catcher, { key: "ArrowDown" });
    expect(grid.embedded.leave).toHaveBeenCalledWith("down");
  });

  it("typing starts an edit; Enter commits with references in capitals and moves down, adding a row at the end", () => {
    const grid = mount();
    grid.enter("last");
    grid.catcher.value = "=sum(a1:b1";
    fireEvent.input(grid.catcher);
    const input = grid.root.querySelector<HTMLInputElement>(".cell-input")!;
    expect(input.value).toBe("=sum(a1:b1");
    expect(document.activeElement).toBe(input);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    const model = grid.written()[0];
    expect(model.rows).toEqual([
      ["1", "=A1*2"],
      ["=sum(A1:B1)", "x"],
      ["", ""],
    ]);
    expect(selected(grid.root)).toEqual(["2:0"]);
    expect(grid.cell(1, 0).textContent).toBe("3");
    expect(document.activeElement).toBe(grid.catcher);
  });

  it("Escape cancels an edit without writing; a typed line break starts none", () => {
    const grid = mount();
    grid.enter("first");
    fireEvent.keyDown(grid.catcher, { key: "Enter" });
    const input = grid.root.querySelector<HTMLInputElement>(".cell-input")!;
    expect(input.value).toBe("1");
    fireEvent.change(input, { target: { value: "99" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(grid.root.querySelector(".cell-input")).toBeNull();
    expect(grid.cell(0, 0).textContent).toBe("1");
    grid.catcher.value = "a\nb";
    fireEvent.input(grid.catcher);
    expect(grid.root.querySelector(".cell-input")).toBeNull();
    expect(grid.onChange).not.toHaveBeenCalled();
  });

  it("Tab in the last column commits and stays there; Shift+Enter in the first row stays there", () => {
    const grid = mount();
    grid.enter("first");
    fireEvent.keyDown(grid.catcher, { key: "ArrowRight" });
    fireEvent.keyDown(grid.catcher, { key: "F2" });
    let input = grid.root.querySelector<HTMLInputElement>(".cell-input")!;
    fireEvent.change(input, { target: { value: "5" } });
    fireEvent.keyDown(input, { key: "Tab" });
    expect(selected(grid.root)).toEqual(["0:1"]);
    fireEvent.keyDown(grid.catcher, { key: "Enter" });
    input = grid.root.querySelector<HTMLInputElement>(".cell-input")!;
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    expect(selected(grid.root)).toEqual(["0:1"]);
    expect(grid.onChange).toHaveBeenCalledTimes(1);
  });

  it("an outside change of the table drops the edit and shows the new table", () => {
    const grid = mount();
    grid.enter("first");
    fireEvent.keyDown(grid.catcher, { key: "Enter" });
    expect(grid.root.querySelector(".cell-input")).not.toBeNull();
    grid.outside(serializeTableEmbedded({ ...parseTable(loose), rows: [["7", "=A1*2"]] }));
    expect(grid.root.querySelector(".cell-input")).toBeNull();
    expect(grid.cell(0, 1).textContent).toBe("14");
    expect(grid.cell(1, 0)).toBeNull();
    expect(grid.onChange).not.toHaveBeenCalled();
  });

  it("takes in an undo that arrives together with its own text, keeping the selection clamped", () => {
    const grid = mount(loose, true);
    grid.enter("last");
    fireEvent.keyDown(grid.catcher, { key: "ArrowRight" });
    fireEvent.keyDown(grid.catcher, { key: "Delete" });
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    expect(grid.cell(1, 1).textContent).toBe("x");
    expect(selected(grid.root)).toEqual(["1:1"]);
  });

  it("clears a range in one write, pastes and copies tab-separated text", () => {
    const grid = mount();
    grid.enter("first");
    fireEvent.keyDown(grid.catcher, { key: "ArrowDown", shiftKey: true });
    fireEvent.keyDown(grid.catcher, { key: "ArrowRight", shiftKey: true });
    const copied: Record<string, string> = {};
    const clipboardData = { setData: (t: string, v: string) => (copied[t] = v), getData: () => "" };
    fireEvent.copy(grid.catcher, { clipboardData });
    expect(copied["text/plain"]).toBe("1\t2\n3\tx");
    fireEvent.keyDown(grid.catcher, { key: "Delete" });
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    expect(grid.written()[0].rows).toEqual([
      ["", ""],
      ["", ""],
    ]);
    fireEvent.paste(grid.catcher, { clipboardData: { getData: () => "4\t5\t6\r\n7\n" } });
    expect(grid.onChange).toHaveBeenCalledTimes(2);
    expect(grid.written()[1].rows).toEqual([
      ["4", "5", "6"],
      ["7", "", ""],
    ]);
    // The focus ends on the last piece written, "7".
    expect(selected(grid.root)).toEqual(["0:0", "1:0"]);
  });

  it("a paste from a clipboard without text (an image, HTML alone) changes nothing", () => {
    const grid = mount();
    grid.enter("first");
    const offered: Record<string, string> = { "image/png": "\x89PNG", "text/html": "<b>9</b>" };
    const clipboardData = { types: Object.keys(offered), getData: (type: string) => offered[type] ?? "" };
    fireEvent.paste(grid.catcher, { clipboardData });
    expect(grid.onChange).not.toHaveBeenCalled();
    expect(grid.cell(0, 0).textContent).toBe("1");
    expect(selected(grid.root)).toEqual(["0:0"]);
  });

  it("a column title is written once, when it loses the focus", () => {
    const grid = mount();
    const title = grid.root.querySelector<HTMLInputElement>(".col-title")!;
    act(() => title.focus());
    fireEvent.change(title, { target: { value: "Name" } });
    fireEvent.change(title, { target: { value: "Names" } });
    expect(grid.onChange).not.toHaveBeenCalled();
    act(() => title.blur());
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    expect(grid.written()[0].header).toEqual(["Names", "b"]);
  });

  it("a column resize is written once, on release", () => {
    const grid = mount();
    grid.enter("first");
    fireEvent.click(grid.root.querySelector(".excel-toggle")!);
    const handle = grid.root.querySelector<HTMLElement>(".col-resize")!;
    fireEvent.mouseDown(handle, { clientX: 100 });
    fireEvent.mouseMove(window, { clientX: 150 });
    fireEvent.mouseMove(window, { clientX: 900 });
    expect(grid.onChange).not.toHaveBeenCalled();
    fireEvent.mouseUp(window, { clientX: 900 });
    expect(grid.onChange).toHaveBeenCalledTimes(1);
    expect(grid.written()[0].widths).toEqual([800, 0]);
  });
});
