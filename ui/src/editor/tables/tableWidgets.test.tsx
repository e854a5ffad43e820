// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import { EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView, runScopeHandlers } from "@codemirror/view";
import { act, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { mountEditor } from "../editorTesting";
import { yjsBinding } from "../yjsBinding";
import { ENTER_TABLE_EVENT } from "./TableEditor";
import { tableRanges } from "./tableWidgets";

// jsdom has no scrolling.
Element.prototype.scrollIntoView ??= () => undefined;

const MARKER = "<!-- quillet:table totals-row=none totals-col=none -->";
const TABLE = [MARKER, "| a | b |", "| --- | --- |", "| 1 | 2 |", "| 3 | 4 |"].join("\n");

let views: EditorView[] = [];
afterEach(async () => {
  for (const v of views) v.destroy();
  views = [];
  await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
  document.body.innerHTML = "";
});

type Recorded = { events: string[]; texts: string[] };

/** An editor over `doc` ("|" before the table marks the cursor) with its grids rendered. */
async function note(doc: string, extra: Extension[] = []) {
  const recorded: Recorded = { events: [], texts: [] };
  const { view } = mountEditor(doc, [
    extra,
    EditorView.updateListener.of((u) => {
      for (const tr of u.transactions) {
        if (!tr.docChanged) continue;
        const event = ["table", "input", "delete", "undo"].find((e) => tr.isUserEvent(e));
        recorded.events.push(event ?? "other");
        recorded.texts.push(tr.state.doc.toString());
      }
    }),
  ]);
  views.push(view);
  await act(async () => undefined);
  const grid = () => view.contentDOM.querySelector<HTMLElement>(".table-block")!;
  const catcher = () => grid().querySelector<HTMLTextAreaElement>(".key-catcher")!;
  return { view, recorded, grid, catcher };
}

// The note editor keeps one cursor; these rules also hold where several are allowed.
const multiple = EditorState.allowMultipleSelections.of(true);

const press = (view: EditorView, key: string) =>
  runScopeHandlers(view, new KeyboardEvent("keydown", { key }), "editor");

const cursorAt = (view: EditorView, pos: number) => view.dispatch({ selection: EditorSelection.cursor(pos) });

describe("table widgets", () => {
  it("show each table as a grid and write nothing when shown", async () => {
    const { view, grid, recorded } = await note("intro|\n" + TABLE + "\nend");
    expect(grid().querySelector('[data-cell="1:1"]')!.textContent).toBe("4");
    expect(view.contentDOM.querySelectorAll(".cm-table-block").length).toBe(1);
    expect(recorded.events).toEqual([]);
  });

  it("write a grid change back as one table transaction, undone in one step from the grid", async () => {
    const { view, grid, catcher, recorded } = await note("intro|\n" + TABLE + "\nend");
    act(() => void grid().dispatchEvent(new CustomEvent(ENTER_TABLE_EVENT, { detail: "first" })));
    fireEvent.keyDown(catcher(), { key: "ArrowDown", shiftKey: true });
    fireEvent.keyDown(catcher(), { key: "ArrowRight", shiftKey: true });
    await act(async () => void fireEvent.keyDown(catcher(), { key: "Backspace" }));
    expect(recorded.events).toEqual(["table"]);
    const cleared = TABLE.replace("| 1 | 2 |", "|  |  |").replace("| 3 | 4 |", "|  |  |");
    expect(view.state.doc.toString()).toBe("intro\n" + cleared + "\nend");
    const range = tableRanges(view.state)[0];
    expect(view.state.selection.main.head).toBe(range.to);
    await act(async () => void fireEvent.keyDown(catcher(), { key: "z", code: "KeyZ", ctrlKey: true }));
    expect(view.state.doc.toString()).toBe("intro\n" + TABLE + "\nend");
    expect(grid().querySelector('[data-cell="0:0"]')!.textContent).toBe("1");
  });

  it("never puts half a surrogate pair into the shared text", async () => {
    const text = "|" + TABLE.replace("| 1 | 2 |", "| 😀 | 😀 |");
    const ydoc = new Y.Doc();
    const ytext = ydoc.getText("md");
    ytext.insert(0, text.slice(1));
    const seen: string[] = [];
    ytext.observe(() => seen.push(ytext.toString()));
    const { grid, catcher } = await note(text, [yjsBinding(ytext)]);
    act(() => void grid().dispatchEvent(new CustomEvent(ENTER_TABLE_EVENT, { detail: "first" })));
    catcher().value = "😁";
    fireEvent.input(catcher());
    const input = grid().querySelector<HTMLInputElement>(".cell-input")!;
    await act(async () => void fireEvent.keyDown(input, { key: "Enter" }));
    expect(ytext.toString()).toBe(TABLE.replace("| 1 | 2 |", "| 😁 | 😀 |"));
    expect(seen.length).toBe(1);
    expect(seen.some((s) => s.includes("\ufffd"))).toBe(false);
  });

  it.each<[string, string, string]>([
    ["at the table's start", "start", "QQ\n" + TABLE + "\nz"],
    ["at the table's end", "end", TABLE + "\nQQ\nz"],
  ])("put text typed %s on a line of its own", async (_name, where, expected) => {
    const { view } = await note("|" + TABLE + "\nz");
    const range = tableRanges(view.state)[0];
    const at = where === "start" ? range.from : range.to;
    view.dispatch({ changes: { from: at, insert: "QQ" }, userEvent: "input.type" });
    expect(view.state.doc.toString()).toBe(expected);
    expect(view.state.selection.main.head).toBe(expected.indexOf("QQ") + 2);
  });

  it("let other changes at a table's edge through as they are", async () => {
    const { view } = await note("|" + TABLE + "\nz");
    const range = tableRanges(view.state)[0];
    view.dispatch({ changes: { from: range.to, insert: "\n" }, userEvent: "table" });
    view.dispatch({ changes: { from: range.to, to: range.to + 1, insert: "q" }, userEvent: "input.type" });
    expect(view.state.doc.toString()).toBe(TABLE + "q\nz");
  });

  it("enter a grid with ArrowRight from the line above and ArrowLeft from the line below", async () => {
    const { view, grid, catcher } = await note("x|\n" + TABLE + "\ny");
    const range = tableRanges(view.state)[0];
    expect(press(view, "ArrowRight")).toBe(true);
    expect(document.activeElement).toBe(catcher());
    expect(grid().querySelector(".cell.is-selected")!.getAttribute("data-cell")).toBe("0:0");
    expect(view.state.selection.main.head).toBe(range.to);
    cursorAt(view, range.to + 1);
    expect(press(view, "ArrowLeft")).toBe(true);
    await act(async () => undefined);
    expect(grid().querySelector(".cell.is-selected")!.getAttribute("data-cell")).toBe("1:0");
  });

  it("decline with a selection, with several cursors for arrows, and far from a table", async () => {
    const { view, catcher } = await note("x|\n" + TABLE + "\ny\nz", [multiple]);
    const range = tableRanges(view.state)[0];
    const entered = () => document.activeElement === catcher();
    view.dispatch({ selection: EditorSelection.range(0, 1) });
    press(view, "ArrowRight");
    expect(entered()).toBe(false);
    view.dispatch({
      selection: EditorSelection.create([EditorSelection.cursor(1), EditorSelection.cursor(range.to + 3)]),
    });
    press(view, "ArrowRight");
    expect(entered()).toBe(false);
    cursorAt(view, range.to + 4);
    press(view, "ArrowLeft");
    cursorAt(view, range.to + 4);
    press(view, "Backspace");
    expect(entered()).toBe(false);
    expect(view.state.doc.toString()).toBe("x\n" + TABLE + "\ny\n");
  });

  it.each<[string, string, (to: number) => number, string, string]>([
    ["Backspace on an empty line after the table removes it", "\n\nz", (to) => to + 1, "Backspace", "\nz"],
    ["Backspace on the empty last line enters the table", "\n", (to) => to + 1, "Backspace", "\n"],
    ["Backspace on a text line after the table enters it", "\nz", (to) => to + 1, "Backspace", "\nz"],
  ])("%s", async (_name, after, cursor, key, rest) => {
    const { view, catcher } = await note("|" + TABLE + after);
    const range = tableRanges(view.state)[0];
    cursorAt(view, cursor(range.to));
    expect(press(view, key)).toBe(true);
    expect(view.state.doc.toString()).toBe(TABLE + rest);
    if (rest === after) expect(document.activeElement).toBe(catcher());
  });

  it("Delete on an empty line before a table removes it, on a text line enters the table", async () => {
    const { view, catcher } = await note("a\n|\n" + TABLE);
    expect(press(view, "Delete")).toBe(true);
    expect(view.state.doc.toString()).toBe("a\n" + TABLE);
    // An edit right next to a table may give it a new element; its grid follows a moment later.
    await act(async () => undefined);
    cursorAt(view, 1);
    expect(press(view, "Delete")).toBe(true);
    expect(view.state.doc.toString()).toBe("a\n" + TABLE);
    expect(document.activeElement).toBe(catcher());
  });

  it("Backspace and Delete act on the main cursor alone and leave one cursor", async () => {
    const { view } = await note("|" + TABLE + "\n\nz", [multiple]);
    const range = tableRanges(view.state)[0];
    view.dispatch({
      selection: EditorSelection.create(
        [EditorSelection.cursor(range.to + 3), EditorSelection.cursor(range.to + 1)],
        1,
      ),
    });
    expect(press(view, "Backspace")).toBe(true);
    expect(view.state.doc.toString()).toBe(TABLE + "\nz");
    expect(view.state.selection.ranges.length).toBe(1);
  });

  it("leave and remove through the grid at the note's edges", async () => {
    const { view, grid, catcher, recorded } = await note("|" + TABLE);
    act(() => void grid().dispatchEvent(new CustomEvent(ENTER_TABLE_EVENT, { detail: "first" })));
    fireEvent.keyDown(catcher(), { key: "ArrowUp" });
    expect(view.state.doc.toString()).toBe("\n" + TABLE);
    expect(view.state.selection.main.head).toBe(0);
    undo(view);
    expect(view.state.doc.toString()).toBe(TABLE);
    await act(async () => undefined);
    act(() => void grid().dispatchEvent(new CustomEvent(ENTER_TABLE_EVENT, { detail: "last" })));
    fireEvent.keyDown(catcher(), { key: "Escape" });
    expect(view.state.doc.toString()).toBe(TABLE + "\n");
    expect(view.state.selection.main.head).toBe(TABLE.length + 1);
    expect(recorded.events.filter((e) => e === "table").length).toBe(2);
  });
});
