/**
 * Notation for the formatting tests: "|" marks a bare cursor, "⟨" and "⟩"
 * the anchor and head of a selection (several "|" make several cursors).
 */
import { forceParsing } from "@codemirror/language";
import { EditorSelection, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, runScopeHandlers } from "@codemirror/view";
import { mountEditor } from "./editorTesting";

export function parseMarked(marked: string): { doc: string; selection: EditorSelection } {
  let doc = "";
  const ranges: { anchor: number; head: number }[] = [];
  let anchor: number | null = null;
  for (const ch of marked) {
    if (ch === "|") ranges.push({ anchor: doc.length, head: doc.length });
    else if (ch === "⟨") anchor = doc.length;
    else if (ch === "⟩") {
      ranges.push({ anchor: anchor!, head: doc.length });
      anchor = null;
    } else doc += ch;
  }
  if (ranges.length === 0) ranges.push({ anchor: 0, head: 0 });
  return { doc, selection: EditorSelection.create(ranges.map((r) => EditorSelection.range(r.anchor, r.head))) };
}

/** The document with the selection written in the same notation. */
export function marked(state: EditorState): string {
  const doc = state.doc.toString();
  const points: { at: number; mark: string }[] = [];
  for (const r of state.selection.ranges) {
    if (r.empty) points.push({ at: r.head, mark: "|" });
    else points.push({ at: r.anchor, mark: "⟨" }, { at: r.head, mark: "⟩" });
  }
  points.sort((a, b) => b.at - a.at || (a.mark === "⟨" ? 1 : -1));
  let out = doc;
  for (const p of points) out = out.slice(0, p.at) + p.mark + out.slice(p.at);
  return out;
}

/** A mounted note editor (every extension) over the marked document, with its syntax tree complete. */
export function editorAt(text: string, extra: Extension[] = []): EditorView {
  const { doc, selection } = parseMarked(text);
  const { view } = mountEditor(doc, extra);
  view.dispatch({ selection });
  parsed(view);
  return view;
}

/** The whole document parsed, however busy the machine: the parser otherwise works in time slices. */
export function parsed(view: EditorView): void {
  forceParsing(view, view.state.doc.length, 10_000);
}

/** Types `text` as the keyboard would: through the input handlers, else as plain typed input. */
export function typeText(view: EditorView, text: string): void {
  for (const ch of text) {
    parsed(view);
    const { from, to } = view.state.selection.main;
    const insert = () =>
      view.state.update({
        changes: { from, to, insert: ch },
        selection: { anchor: from + ch.length },
        userEvent: "input.type",
        scrollIntoView: true,
      });
    const handlers = view.state.facet(EditorView.inputHandler);
    if (!handlers.some((h) => h(view, from, to, ch, insert))) view.dispatch(insert());
  }
}

/** Presses a key through the editor's keymaps, as a keydown would. */
export function pressKey(view: EditorView, key: string, mods: KeyboardEventInit = {}): boolean {
  parsed(view);
  return runScopeHandlers(view, new KeyboardEvent("keydown", { key, ...mods }), "editor");
}
