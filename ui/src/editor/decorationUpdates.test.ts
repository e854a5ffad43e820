// @vitest-environment jsdom
import { EditorSelection, EditorState, RangeSet } from "@codemirror/state";
import { EditorView, type DecorationSet } from "@codemirror/view";
import { beforeAll, describe, expect, it } from "vitest";
import { seededRandom } from "../calc/randomCalls";
import { setUiLanguage } from "../model/settings";
import { createWebPlatform } from "../platform";
import { createEditorFiles } from "./editorFiles";
import { testEnv } from "./editorTesting";
import { noteEditorExtensions } from "./extensions";

beforeAll(() => setUiLanguage("en"));

const extensions = noteEditorExtensions({
  env: testEnv,
  shortcuts: {},
  openUrl: () => undefined,
  files: createEditorFiles(createWebPlatform(null), null),
  noteId: "test",
  onChange: () => undefined,
});

function stateOf(doc: string, selection: EditorSelection): EditorState {
  return EditorState.create({ doc, selection, extensions });
}

/** The decoration sets the fields give (chips, hidden markers, results, variables ...). */
function decorationSets(state: EditorState): DecorationSet[] {
  return state.facet(EditorView.decorations).filter((d): d is DecorationSet => typeof d !== "function");
}

function describeSets(sets: DecorationSet[], state: EditorState): string[] {
  const shown: string[] = [];
  for (const set of sets)
    for (const iter = set.iter(); iter.value; iter.next()) {
      const { spec } = iter.value;
      const widget = spec.widget ? JSON.stringify(spec.widget) : "";
      shown.push(
        `${iter.from}-${iter.to} ${state.sliceDoc(iter.from, iter.to)} ${JSON.stringify(spec.attributes ?? spec.class ?? "")} ${widget}`,
      );
    }
  return shown;
}

// Pieces that make and break line ids, references, labels, variables and sums, so that
// typing changes the titles chips show as well as the lines it touches.
const PIECES = [
  "1",
  "7",
  " + ",
  "\n",
  "\n\n",
  "sum",
  "prev",
  "{@1}",
  "{@2}",
  " <!--#1-->",
  " <!--#2 var-->",
  "<!--#1-->",
  "Rent: ",
  "Price = ",
  "A",
  "$",
  "# ",
  "- ",
  "**b**",
];

describe("decorations kept up to date by typing", () => {
  it("equal the decorations built afresh for the same text after every change", () => {
    const next = seededRandom(4711);
    let state = stateOf(
      "Rent: 1000 <!--#1-->\nPrice = 5 <!--#2 var-->\n{@1} * 2\n{@2} + {@1}\nsum\n\nplain words\ntotal",
      EditorSelection.single(0),
    );
    for (let step = 0; step < 250; step++) {
      const length = state.doc.length;
      const ranges = 1 + Math.floor(next() * 2);
      const changes = [];
      for (let r = 0; r < ranges; r++) {
        const from = Math.floor(next() * (length + 1));
        const to = Math.min(length, from + Math.floor(next() * (next() < 0.2 ? 40 : 6)));
        const insert = next() < 0.3 ? "" : PIECES[Math.floor(next() * PIECES.length)];
        changes.push({ from, to, insert });
      }
      changes.sort((a, b) => a.from - b.from);
      let end = -1;
      const kept = changes.filter((c) => c.from > end && ((end = c.to), true));
      const spec = state.changes(kept);
      const cursor = Math.floor(next() * (spec.newLength + 1));
      // Unfiltered, as text from disk or another window comes in.
      state = state.update({ changes: spec, selection: EditorSelection.single(cursor), filter: false }).state;
      const fresh = stateOf(state.doc.toString(), state.selection);
      const kept_ = decorationSets(state);
      const built = decorationSets(fresh);
      if (!RangeSet.eq(kept_, built))
        expect(describeSets(kept_, state), state.doc.toString()).toEqual(describeSets(built, fresh));
    }
  });
});
