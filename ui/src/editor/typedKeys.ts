/**
 * A character typed on the keyboard goes into the note as a transaction made
 * from its key press, as the editor already does for Backspace and Enter,
 * instead of the page's own editing putting it into the DOM for the editor to
 * read back: WebKit's editing spent several milliseconds per character there
 * before the editor even saw the change. The input handlers (typing aids,
 * pending marker pairs) run as they do for text read from the DOM. Anything
 * out of the ordinary keeps the browser's path: composition (input methods,
 * dead keys), modifiers, keys that give no single character, a read-only
 * editor, and keys aimed at a control inside a widget.
 */
import { Prec, type Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

// The key code browsers report for key presses that belong to a composition.
const COMPOSITION_KEY_CODE = 229;

export function insertTypedCharacter(event: KeyboardEvent, view: EditorView): boolean {
  if (event.defaultPrevented || event.isComposing || view.composing || event.keyCode === COMPOSITION_KEY_CODE)
    return false;
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  const text = event.key;
  // One UTF-16 unit that prints: "Dead", "Enter", "F1" and the like are longer.
  if (text.length !== 1 || text < " " || text === "\u007f") return false;
  if (event.target !== view.contentDOM) return false;
  const { state } = view;
  if (state.readOnly || !state.facet(EditorView.editable)) return false;
  const { from, to } = state.selection.main;
  let insert: Transaction | undefined;
  const defaultInsert = () =>
    (insert ??= state.update(state.replaceSelection(text), { userEvent: "input.type", scrollIntoView: true }));
  if (!state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, defaultInsert)))
    view.dispatch(defaultInsert());
  event.preventDefault();
  return true;
}

/** After every key binding: a key that a binding took never gets here. */
export const typedKeys = Prec.lowest(EditorView.domEventHandlers({ keydown: insertTypedCharacter }));
