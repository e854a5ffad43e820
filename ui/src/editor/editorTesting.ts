/** Helpers for the editor's tests: a mounted editor over a note with a fixed environment. */
import { EditorSelection, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { CalcEnv } from "../calc";
import { createEditorFiles } from "./editorFiles";
import { noteEditorExtensions, type NoteEditorOptions } from "./extensions";
import { createWebPlatform } from "../platform";

export const testEnv: CalcEnv = { now: new Date(2026, 2, 15, 12), rates: null, decimals: null };

export type TestEditor = { view: EditorView; changes: string[] };

/**
 * An editor mounted in the page over `doc`. A "|" in `doc` marks where the
 * cursor starts (and is removed).
 */
export function mountEditor(
  doc: string,
  extra: Extension[] = [],
  env: CalcEnv = testEnv,
  options: Partial<NoteEditorOptions> = {},
): TestEditor {
  const changes: string[] = [];
  const cursor = doc.indexOf("|");
  const text = cursor < 0 ? doc : doc.slice(0, cursor) + doc.slice(cursor + 1);
  const parent = document.createElement("div");
  document.body.appendChild(parent);
  const view = new EditorView({
    parent,
    doc: text,
    selection: cursor < 0 ? undefined : EditorSelection.cursor(cursor),
    extensions: [
      noteEditorExtensions({
        env,
        shortcuts: {},
        openUrl: () => undefined,
        files: createEditorFiles(createWebPlatform(null), null),
        noteId: "test",
        onChange: (t) => changes.push(t()),
        ...options,
      }),
      extra,
    ],
  });
  return { view, changes };
}

/** The document with "|" at the main cursor (or "[…]" around the main selection). */
export function showCursor(view: EditorView): string {
  const { from, to, empty } = view.state.selection.main;
  const doc = view.state.doc.toString();
  if (empty) return doc.slice(0, from) + "|" + doc.slice(from);
  return doc.slice(0, from) + "[" + doc.slice(from, to) + "]" + doc.slice(to);
}

// jsdom lays nothing out; the editor measures text ranges after each update.
if (typeof Range !== "undefined" && !Range.prototype.getClientRects) {
  const empty = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects = empty;
  Range.prototype.getBoundingClientRect = () => new DOMRect(0, 0, 0, 0);
}

// No canvas in jsdom: measuring a text gives 0 px, as without a 2D context.
if (typeof HTMLCanvasElement !== "undefined") {
  HTMLCanvasElement.prototype.getContext = (() => null) as never;
}
