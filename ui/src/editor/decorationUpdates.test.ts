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

/** One to `most` random non-overlapping changes of the state's text. */
function randomChanges(state: EditorState, next: () => number, most: number) {
  const length = state.doc.length;
  const ranges = 1 + Math.floor(next() * most);
  const changes = [];
  for (let r = 0; r < ranges; r++) {
    const from = Math.floor(next() * (length + 1));
    const to = Math.min(length, from + Math.floor(next() * (next() < 0.2 ? 40 : 6)));
    const insert = next() < 0.3 ? "" : PIECES[Math.floor(next() * PIECES.length)];
    changes.push({ from, to, insert });
  }
  changes.sort((a, b) => a.from - b.from);
  let end = -1;
  return state.changes(changes.filter((c) => c.from > end && ((end = c.to), true)));
}

function expectFreshDecorations(state: EditorState) {
  const fresh = stateOf(state.doc.toString(), state.selection);
  const kept = decorationSets(state);
  const built = decorationSets(fresh);
  if (!RangeSet.eq(kept, built))
    expect(describeSets(kept, state), state.doc.toString()).toEqual(describeSets(built, fresh));
}

const START = "Rent: 1000 <!--#1-->\nPrice = 5 <!--#2 var-->\n{@1} * 2\n{@2} + {@1}\nsum\n\nplain words\ntotal";

describe("decorations kept up to date by typing", () => {
  type Change = { from: number; to?: number; insert?: string };
  // Each list of changes is made from the same starting state, one after the other.
  it.each<[string, string, Change[][]]>([
    // The second time, the sum's result is the very object the first edit gave it.
    [
      "the same edit made twice from one state",
      "1\nsum",
      [[{ from: 0, to: 1, insert: "2" }], [{ from: 0, to: 1, insert: "2" }]],
    ],
    // The line count stays, but "sum" moves down a line, below an empty one: it now shows 0,
    // as the line that was there before did.
    [
      "one edit that adds a line above a sum and joins two below it",
      "1\nsum\n0\nx",
      [
        [
          { from: 1, insert: "\n" },
          { from: 7, to: 8 },
        ],
      ],
    ],
    // The first makes the chip show "B" by pointing it at line 2; the second, from the same
    // state, renames line 1 to "B".
    [
      "two edits from one state that each make a chip show the same title",
      "A: 1 <!--#1-->\nB: 2 <!--#2-->\n{@1}",
      [[{ from: 32, to: 33, insert: "2" }], [{ from: 0, to: 1, insert: "B" }]],
    ],
  ])("equal the decorations built afresh after %s", (_, doc, tries) => {
    const state = stateOf(doc, EditorSelection.single(0));
    for (const changes of tries) expectFreshDecorations(state.update({ changes }).state);
  });

  it("equal the decorations built afresh when several edits are made from the same state and any one goes on", () => {
    const next = seededRandom(90210);
    let state = stateOf(START, EditorSelection.single(0));
    for (let step = 0; step < 150; step++) {
      const tries = Array.from({ length: 2 + Math.floor(next() * 2) }, () => {
        const spec = randomChanges(state, next, 2);
        const cursor = Math.floor(next() * (spec.newLength + 1));
        return state.update({ changes: spec, selection: EditorSelection.single(cursor), filter: false }).state;
      });
      for (const tried of tries) expectFreshDecorations(tried);
      state = tries[Math.floor(next() * tries.length)];
      expectFreshDecorations(state);
    }
  });

  it("equal the decorations built afresh for the same text after every change", () => {
    const next = seededRandom(4711);
    let state = stateOf(START, EditorSelection.single(0));
    for (let step = 0; step < 250; step++) {
      const spec = randomChanges(state, next, 2);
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
