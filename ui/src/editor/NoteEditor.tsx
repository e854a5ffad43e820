/**
 * The note editor component: creates one editor for the note it is keyed by,
 * keeps the editor's environment, language and bindings in step with its
 * props, and offers undo, redo and the view to its host.
 */
import { redo, undo } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type * as Y from "yjs";
import { onCalculatorLoaded, prepareCalculator, type CalcEnv } from "../calc";
import type { NoteId } from "../model/notes";
import type { ShortcutBindings, UiLanguage } from "../model/settings";
import { isNothingFocused } from "../kit";
import { loadCalculatorAfterPaint } from "../kit/calculatorLoading";
import { currentPlatform } from "../platform";
import { recalculate, setCalcEnv } from "./calcState";
import { createEditorFiles } from "./editorFiles";
import { afterPaint, markEditorReady } from "./editorReady";
import { activeFormats, formatKeymap } from "./formatCommands";
import { formatKeymapCompartment, noteEditorExtensions, searchPhrases, searchPhrasesCompartment } from "./extensions";
import { textTooLongToCalculate } from "./plainText";
import { selectionBarTracker } from "./selectionBarTracker";
import { FormatToolbar, SelectionBar, type BarPosition } from "./toolbar";
import { yjsBinding } from "./yjsBinding";

export interface EditorCommands {
  undo(): void;
  redo(): void;
  view(): EditorView | null;
}

export type EditorCommandsHolder = { current: EditorCommands | null };

export interface NoteEditorProps {
  noteId?: NoteId;
  initialText: string;
  env: CalcEnv;
  /** Gets a function that reads the changed text (see `NoteEditorOptions.onChange`). */
  onChange: (text: () => string) => void;
  focusLine?: number;
  commands?: EditorCommandsHolder;
  shortcuts: Partial<ShortcutBindings>;
  language: UiLanguage;
  ytext?: Y.Text;
  toolbar?: boolean;
  onFormats?: (formats: ReadonlySet<string>) => void;
}

/** A random UUID; `crypto.randomUUID` exists only in secure contexts, so a plain http page builds one. */
function randomNoteId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = [...b].map((x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const noFormats: ReadonlySet<string> = new Set();

function sameMembers(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const x of a) if (!b.has(x)) return false;
  return true;
}

export function NoteEditor(props: NoteEditorProps) {
  const parentRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const seenLanguage = useRef(props.language);
  // The toolbar stays or stays away for the editor's life.
  const [toolbar] = useState(props.toolbar ?? true);
  // One files object for the attachment widgets and the toolbar's attach button.
  const [files] = useState(() => createEditorFiles(currentPlatform()));
  // Kept only when its members change, so the toolbar does not draw again on every keystroke.
  const [formats, setFormats] = useState(noFormats);
  const [barAt, setBarAt] = useState<BarPosition | null>(null);
  const view = useCallback(() => viewRef.current, []);

  // Made before the page paints, so the first frame that shows the note shows its editor, not an
  // empty sheet that the editor fills a frame later.
  useLayoutEffect(() => {
    const parent = parentRef.current;
    if (!parent) return;
    const { initialText, ytext, focusLine, env, shortcuts, noteId } = latest.current;
    const takeFormats = (next: ReadonlySet<string>) => setFormats((shown) => (sameMembers(shown, next) ? shown : next));
    const extensions = noteEditorExtensions({
      env,
      shortcuts,
      openUrl: (url) =>
        void currentPlatform()
          .openUrl(url)
          .catch(() => undefined),
      files,
      noteId: noteId ?? randomNoteId(),
      onChange: (text) => latest.current.onChange(text),
      onFormats: (next) => {
        takeFormats(next);
        latest.current.onFormats?.(next);
      },
      plainText: textTooLongToCalculate(initialText),
    });
    if (ytext) extensions.push(yjsBinding(ytext));
    if (toolbar) extensions.push(selectionBarTracker(parent, setBarAt));
    const view = new EditorView({ parent, state: EditorState.create({ doc: initialText, extensions }) });
    viewRef.current = view;
    takeFormats(activeFormats(view.state));
    if (focusLine !== undefined && focusLine >= 0 && focusLine < view.state.doc.lines) {
      const line = view.state.doc.line(focusLine + 1);
      view.dispatch({ selection: EditorSelection.range(line.from, line.to), scrollIntoView: true });
    }
    // A host that has the focus elsewhere (a search field, a dialog) keeps it.
    if (isNothingFocused()) view.focus();
    markEditorReady();
    // The calculator's code loads after the first paint; the note is calculated again once it has.
    // A note without expressions does not build the calculator; build it then, before the first
    // expression is typed.
    const stopWaiting = onCalculatorLoaded(() => {
      view.dispatch({ effects: recalculate.of(null) });
      afterPaint(() => prepareCalculator(env.rates));
    });
    loadCalculatorAfterPaint();
    afterPaint(() => prepareCalculator(env.rates));
    return () => {
      stopWaiting();
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  const { env, language, shortcuts, commands } = props;

  useEffect(() => {
    viewRef.current?.dispatch({ effects: setCalcEnv.of(env) });
  }, [env]);

  useEffect(() => {
    if (language === seenLanguage.current) return;
    seenLanguage.current = language;
    viewRef.current?.dispatch({
      effects: [recalculate.of(null), searchPhrasesCompartment.reconfigure(searchPhrases())],
    });
  }, [language]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: formatKeymapCompartment.reconfigure(formatKeymap(shortcuts)) });
  }, [shortcuts]);

  useEffect(() => {
    if (!commands) return;
    const run = (command: typeof undo) => {
      const view = viewRef.current;
      if (!view) return;
      command(view);
      view.focus();
    };
    commands.current = {
      undo: () => run(undo),
      redo: () => run(redo),
      view: () => viewRef.current,
    };
    return () => {
      commands.current = null;
    };
  }, [commands]);

  return (
    <div className="note-pane">
      {toolbar && <FormatToolbar view={view} shortcuts={shortcuts} active={formats} files={files} />}
      <div className="note-editor">
        <div className="note-cm" ref={parentRef} />
        {toolbar && barAt && <SelectionBar view={view} at={barAt} active={formats} shortcuts={shortcuts} />}
      </div>
    </div>
  );
}
