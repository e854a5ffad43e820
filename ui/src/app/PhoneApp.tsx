/**
 * The root of the page inside a phone host: the host draws its own screens
 * from the snapshots this root posts, and the page shows only the open note's
 * editor and carries out the host's commands.
 */
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { undoDepth, redoDepth } from "@codemirror/commands";
import type { EditorCommands } from "../editor/NoteEditor";
import { NoteEditor } from "../editor/NoteEditor";
import { createEditorFiles } from "../editor/editorFiles";
import { textColors, textColorHex } from "../editor/markdownDialect";
import type { SortMode } from "../model/notes/listing";
import type { TrashEntry } from "../model/notes/trash";
import { noteDisplayName, setUiLanguage } from "../model/settings/language";
import { loadPrefs, savePrefs, type Prefs } from "../model/settings/prefs";
import { defaultBindings } from "../model/settings/shortcuts";
import { loadNoteSort, saveNoteSort } from "../model/settings/storedValues";
import {
  buildPhoneState,
  phoneStateJson,
  PhoneTotals,
  type PhoneNote,
  type PhoneNoteCache,
  type PhoneState,
} from "../model/phone/snapshot";
import { useNotesStore } from "../notes/useNotesStore";
import { useTexts } from "../kit/useUiLanguage";
import { useLatest } from "../kit/useLatest";
import { currentPlatform } from "../platform/platform";
import { phoneShell, type PhoneShell } from "../platform/phoneShell";
import { createWindowCloud, setErrorReporting } from "./features";
import { syncStatusText, useCloudState } from "../account";
import { applyTheme, applyZoom } from "./theme";
import { useCalcEnv } from "./useCalcEnv";
import { applyKeypadMode, runPhoneCommand, type PhoneCommandContext } from "./phoneCommands";

const drop = () => undefined;
const colorHex = textColors.map((name) => [name, textColorHex[name]] as const);

function sameMembers(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const x of a) if (!b.has(x)) return false;
  return true;
}

/** The phone root, with the bridge the page was loaded with. */
export function PhoneApp(): ReactNode {
  return phoneShell ? <PhoneRoot shell={phoneShell} /> : null;
}

export function PhoneRoot({ shell }: { shell: PhoneShell }): ReactNode {
  const [cloud] = useState(() => createWindowCloud(currentPlatform()));
  const [files] = useState(() => createEditorFiles(currentPlatform()));
  const store = useNotesStore(cloud);
  const cloudState = useCloudState(cloud);
  const t = useTexts();

  const [prefs, setPrefsState] = useState<Prefs>(loadPrefs);
  const prefsRef = useRef(prefs);
  const setPrefs = useCallback((next: Prefs) => {
    prefsRef.current = next;
    savePrefs(next);
    setUiLanguage(next.language);
    setPrefsState(next);
  }, []);
  const env = useCalcEnv(prefs.decimals);
  const [sort, setSort] = useState<SortMode>(loadNoteSort);
  const [version, setVersion] = useState<string | null>(null);
  const [history, setHistory] = useState({ canUndo: false, canRedo: false });
  const [editing, setEditing] = useState(false);
  const [formats, setFormats] = useState<ReadonlySet<string>>(() => new Set());
  const [query, setQuery] = useState<string | null>(null);
  const [trash, setTrash] = useState<TrashEntry[] | null>(null);
  const keypad = useRef(false);
  const commands = useRef<EditorCommands | null>(null);
  const [totals] = useState(() => new PhoneTotals());
  const [noteCache] = useState<PhoneNoteCache>(() => new Map());
  const [writtenNotes] = useState(() => new WeakMap<PhoneNote, string>());

  useEffect(() => {
    document.documentElement.classList.add("phone");
    return () => document.documentElement.classList.remove("phone");
  }, []);
  useEffect(() => {
    let live = true;
    currentPlatform()
      .appVersion()
      .then((value) => live && setVersion(value))
      .catch(drop);
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => applyTheme(prefs.theme), [prefs.theme]);
  useEffect(() => applyZoom(prefs.zoom), [prefs.zoom]);
  useEffect(() => setErrorReporting(prefs.sendErrorReports, version), [prefs.sendErrorReports, version]);

  const refreshHistory = useCallback(() => {
    const view = commands.current?.view();
    // Without an editor both stay true: the phone host may rely on it.
    setHistory(
      view
        ? { canUndo: undoDepth(view.state) > 0, canRedo: redoDepth(view.state) > 0 }
        : { canUndo: true, canRedo: true },
    );
  }, []);
  const onFormats = useCallback(
    (next: ReadonlySet<string>) => {
      setFormats((old) => (sameMembers(old, next) ? old : new Set(next)));
      refreshHistory();
    },
    [refreshHistory],
  );

  // The editor's text taking or losing the focus.
  useEffect(() => {
    const inEditor = (target: EventTarget | null): target is Element =>
      target instanceof Element && target.closest(".phone-app .cm-content") !== null;
    const focusIn = (event: FocusEvent) => {
      if (!inEditor(event.target)) return;
      applyKeypadMode(event.target, keypad.current);
      setEditing(true);
    };
    const focusOut = (event: FocusEvent) => {
      if (inEditor(event.target) && !inEditor(event.relatedTarget)) setEditing(false);
    };
    document.addEventListener("focusin", focusIn);
    document.addEventListener("focusout", focusOut);
    return () => {
      document.removeEventListener("focusin", focusIn);
      document.removeEventListener("focusout", focusOut);
    };
  }, []);

  const state = useMemo((): PhoneState => {
    const built = buildPhoneState({
      notes: store,
      sort,
      dictionary: t,
      canUndo: history.canUndo,
      canRedo: history.canRedo,
      editing,
      account: {
        email: cloudState.email,
        status: syncStatusText(cloudState),
        busy: cloudState.busy,
        paid: cloudState.rights.dictation,
        sync: cloudState.rights.sync,
      },
      formats: [...formats],
      prefs,
      version,
      query,
      trash,
      colorHex,
      total: (text) => totals.total(text, env),
      displayName: noteDisplayName,
      now: Date.now(),
      noteCache,
    });
    if (totals.size > 2 * store.library.size + 16) totals.retain(store.library.values());
    return built;
  }, [store, sort, t, history, editing, cloudState, formats, prefs, version, query, trash, env, totals, noteCache]);

  // Posted as the snapshot is committed, not after the next paint: the phone host waits for it.
  useLayoutEffect(() => shell.postText(phoneStateJson(state, writtenNotes)), [shell, state, writtenNotes]);

  const context: PhoneCommandContext = {
    store,
    view: () => commands.current?.view() ?? null,
    undo: () => commands.current?.undo(),
    redo: () => commands.current?.redo(),
    refreshHistory,
    files,
    env: () => env,
    prefs: () => prefsRef.current,
    setPrefs,
    setSort: (next) => {
      setSort(next);
      saveNoteSort(next);
    },
    setQuery,
    trash: () => trash,
    setTrash,
    setKeypad: (on) => {
      keypad.current = on;
    },
    event: (event) => shell.event(event),
    cloud,
    openUrl: (url) => currentPlatform().openUrl(url),
    document,
    now: () => new Date(),
  };
  const latest = useLatest(context);
  useEffect(() => shell.onCommand((command) => runPhoneCommand(command, latest.current)), [shell, latest]);

  const note = store.note;
  return (
    <div className="app phone-app">
      <div className="sheet">
        {note && (
          <NoteEditor
            key={`${note.id}\n${note.version}`}
            noteId={note.id}
            initialText={note.text}
            env={env}
            onChange={store.edit}
            focusLine={note.line ?? undefined}
            ytext={note.ytext}
            commands={commands}
            shortcuts={defaultBindings}
            language={prefs.language}
            toolbar={false}
            onFormats={onFormats}
          />
        )}
      </div>
    </div>
  );
}
