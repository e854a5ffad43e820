// @vitest-environment jsdom
import { ChangeSet, EditorSelection, Text, type ChangeSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import { mountEditor } from "./editorTesting";
import { oldLineIndexes } from "./lineUpdates";

describe("oldLineIndexes", () => {
  const doc = Text.of(["a", "b", "c", "d", "e", "f"]);
  it.each<[string, ChangeSpec, number[]]>([
    ["a letter typed in a line", { from: 2, insert: "x" }, [0, -1, 2, 3, 4, 5]],
    ["a line split", { from: 3, insert: "\n" }, [0, -1, -1, 2, 3, 4, 5]],
    ["two lines joined", { from: 3, to: 4 }, [0, -1, 3, 4, 5]],
    ["lines deleted", { from: 2, to: 8 }, [0, -1, 5]],
    [
      "two separate edits",
      [
        { from: 0, insert: "x" },
        { from: 8, insert: "\n\n" },
      ],
      [-1, 1, 2, 3, -1, -1, -1, 5],
    ],
  ])("%s", (_name, spec, expected) => {
    const changes = ChangeSet.of(spec, doc.length);
    expect([...oldLineIndexes(changes, doc, changes.apply(doc))]).toEqual(expected);
  });
});

describe("decorations kept up to date line by line", () => {
  let views: EditorView[] = [];
  beforeAll(() => setUiLanguage("en"));
  afterEach(() => {
    views.forEach((v) => v.destroy());
    views = [];
  });

  const note = [
    "Rent: 1000 <!--#1-->",
    "Food: 200 <!--#2 var-->",
    "{@1} + {@2}",
    "sum",
    "",
    "Price = 5",
    "{@3} * 2",
    "prev * 2",
  ].join("\n");

  // Each edit changes results, chips or variables on lines other than the edited one.
  it.each<[string, ChangeSpec[]]>([
    ["a referenced value edited", [{ from: 7, insert: "5" }]],
    ["a referenced line renamed", [{ from: 0, to: 4, insert: "Rent total" }]],
    ["a referenced line deleted", [{ from: 0, to: 21 }]],
    ["a line inserted above", [{ from: 0, insert: "12\n" }]],
    ["lines joined", [{ from: 52, to: 53 }]],
    ["an id given to a referenced line", [{ from: note.length - 17, insert: " <!--#3-->" }]],
    [
      "several edits in turn",
      [
        { from: 7, insert: "9" },
        { from: 0, insert: "x\n" },
        { from: 10, to: 12 },
      ],
    ],
  ])("%s: the same as a freshly opened note", (_name, edits) => {
    const edited = mountEditor(note).view;
    views.push(edited);
    for (const changes of edits) edited.dispatch({ changes });
    edited.dispatch({ selection: EditorSelection.cursor(edited.state.doc.length) });
    const fresh = mountEditor(edited.state.doc.toString()).view;
    views.push(fresh);
    fresh.dispatch({ selection: EditorSelection.cursor(fresh.state.doc.length) });
    expect(edited.contentDOM.innerHTML).toBe(fresh.contentDOM.innerHTML);
  });
});
