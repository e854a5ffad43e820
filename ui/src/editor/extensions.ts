/**
 * The note editor's extensions in their fixed order. The order matters: key
 * bindings of one precedence and DOM handlers are tried in list order, and
 * transaction filters run from the last registered to the first.
 */
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { defaultHighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { drawSelection, EditorView, highlightSpecialChars, keymap } from "@codemirror/view";
import type { CalcEnv } from "../calc";
import { texts, type ShortcutBindings } from "../model/settings";
import { attachmentWidgets } from "./attachmentWidgets";
import { blockDrag } from "./blockDrag";
import { clipboardHandlers } from "./clipboard";
import { completionExtension } from "./completion";
import { calcEnvField, docText, evaluationField } from "./calcState";
import type { EditorFiles } from "./editorFiles";
import { activeFormats, formatKeymap } from "./formatCommands";
import { formattingExtension } from "./formatting";
import { inlineResults } from "./inlineResults";
import { markerUpkeep } from "./markerUpkeep";
import { measureSoon } from "./measureSoon";
import { numberPasteSelect } from "./numberPaste";
import { noteSyntaxExtension } from "./plainText";
import { referenceChipsExtension } from "./referenceChips";
import { scrubNumbers } from "./scrub";
import { statusPanel } from "./statusPanel";
import { tableWidgets } from "./tables/tableWidgets";
import { typedKeys } from "./typedKeys";
import { variablesExtension } from "./variables";

export type NoteEditorOptions = {
  env: CalcEnv;
  shortcuts: Partial<ShortcutBindings>;
  openUrl: (url: string) => void;
  files: EditorFiles;
  noteId: string;
  /**
   * Called on every change of the text with a function that reads the new text: a
   * long note is joined only when the caller needs its text (a save), not per keystroke.
   */
  onChange: (text: () => string) => void;
  onFormats?: (formats: ReadonlySet<string>) => void;
  /** The note starts too long to calculate: no Markdown syntax from the start (see plainText.ts). */
  plainText?: boolean;
};

/** The search panel's phrases, replaced when the UI language changes. */
export const searchPhrasesCompartment = new Compartment();
/** The formatting extension; the typing benchmark switches it off to measure its share. */
export const formattingCompartment = new Compartment();
/** The user's bindings of the format commands, replaced when they change. */
export const formatKeymapCompartment = new Compartment();

export function searchPhrases(): Extension {
  return EditorState.phrases.of(texts().editor.search);
}

// These three search bindings (select next occurrence, select all matches,
// go to line) clash with shortcuts people use in notes; the rest stay.
const droppedSearchKeys = new Set(["Mod-d", "Mod-Shift-l", "Mod-Alt-g"]);

export function noteEditorExtensions(options: NoteEditorOptions): Extension[] {
  return [
    // 1. Mod-i belongs to the format commands; without a binding it must do nothing.
    keymap.of([{ key: "Mod-i", run: () => true }]),
    // 2. Base set.
    highlightSpecialChars(),
    history(),
    drawSelection(),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    keymap.of([...defaultKeymap, ...historyKeymap]),
    // 3.
    keymap.of([indentWithTab]),
    // 4. Markdown on its GFM base; the notes dialect's syntax joins it here.
    // A note too long to calculate starts and stays without it (see plainText.ts).
    noteSyntaxExtension(options.plainText ?? false),
    // 5-8.
    search({ top: true }),
    keymap.of(searchKeymap.filter((binding) => !droppedSearchKeys.has(binding.key ?? ""))),
    searchPhrasesCompartment.of(searchPhrases()),
    EditorView.lineWrapping,
    EditorView.contentAttributes.of({ spellcheck: "true" }),
    // 9-10. Calculation state.
    calcEnvField.init(() => options.env),
    evaluationField,
    // 11.
    markerUpkeep,
    // 12.
    tableWidgets,
    // 13. Block drag handles.
    blockDrag,
    // 14-15.
    referenceChipsExtension,
    variablesExtension,
    // 16. Completion (slash menu, line references, variable names); its
    // keymap accepts with Tab first and then makes a variable.
    completionExtension(),
    // 17. Formatting (live preview, lists, typing aids, links).
    formattingCompartment.of(formattingExtension(options.openUrl)),
    // 18. The format commands' keymap.
    formatKeymapCompartment.of(formatKeymap(options.shortcuts)),
    // 19-22.
    inlineResults,
    statusPanel,
    numberPasteSelect,
    scrubNumbers,
    // 23. Attachment widgets, with the paste and drop of files.
    attachmentWidgets(options.files),
    // 24. Clipboard handlers.
    clipboardHandlers(options.noteId),
    // 25.
    EditorView.updateListener.of((update) => {
      if (update.docChanged) {
        const { doc } = update.state;
        options.onChange(() => docText(doc));
      }
      if (options.onFormats && (update.docChanged || update.selectionSet))
        options.onFormats(activeFormats(update.state));
    }),
    // Typed characters as transactions from their key press (lowest precedence: after every binding).
    typedKeys,
    // The layout reading after an edit, before the frame that paints it.
    measureSoon,
  ];
}
