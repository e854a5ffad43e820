import type { EditorView } from "@codemirror/view";
import { texts } from "../model/settings/language";
import { insertVoiceBlock, voiceNoteBlock, voiceNoteTitle, type VoiceResult } from "./features";

/**
 * Puts a finished dictation where the user asked for it: at the cursor of the shown note, as
 * one pasted change that ends with the cursor after the recording's link, or, with no editor,
 * into a new top-level note named after its first words.
 */
export async function putDictation(
  view: EditorView | null,
  { said, path, label, when }: VoiceResult,
  createNote: (name: string, text: string) => Promise<unknown>,
): Promise<void> {
  if (view) {
    const { state } = view;
    const { from, insert, cursor } = insertVoiceBlock(
      state.doc.toString(),
      state.selection.main.head,
      said,
      path,
      label,
    );
    view.dispatch({
      changes: { from, insert },
      selection: { anchor: cursor },
      scrollIntoView: true,
      userEvent: "input.paste",
    });
    view.focus();
    return;
  }
  // Time labels hold ":", which file names had better not.
  const fallback = texts().phone.voiceUntitled(when).replaceAll(":", ".");
  await createNote(voiceNoteTitle(said, fallback), voiceNoteBlock(said, path, label));
}
