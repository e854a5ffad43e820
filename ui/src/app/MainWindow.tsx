import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { EditorCommands } from "../editor/NoteEditor";
import { NoteEditor } from "../editor/NoteEditor";
import { formatCommands } from "../editor/formatCommands";
import { INBOX_ID, type GroupPath, type NoteId } from "../model/notes/ids";
import { sortNotes, type SortMode } from "../model/notes/listing";
import { QuickOpenDialog } from "../notes/QuickOpenDialog";
import { Sidebar } from "../notes/Sidebar";
import { TabBar, type CopyMode } from "../notes/TabBar";
import { useNotesStore } from "../notes/useNotesStore";
import { useSearchPreparation } from "../notes/useSearchPreparation";
import { setUiLanguage, texts } from "../model/settings/language";
import { loadPrefs, savePrefs, stepZoom, type Prefs } from "../model/settings/prefs";
import { effectiveBindings, toAccelerator } from "../model/settings/shortcuts";
import type { ActionContext, ActionId, ActionState } from "../model/actions";
import { useLatest } from "../kit/useLatest";
import { bindActions } from "../model/boundActions";
import { loadNoteSort, loadSidebarOpen, saveNoteSort, saveSidebarOpen } from "../model/settings/storedValues";
import { useTexts, useUiLanguage } from "../kit/useUiLanguage";
import { copyNoteText } from "../tables/copy";
import { markdownToPlain } from "../editor/renderMarkdown";
import { DRAG_REGION } from "../kit/dragRegion";
import {
  AccountPanel,
  AccountPlate,
  createWindowCloud,
  ReportsConsentDialog,
  SettingsPanel,
  UninstallDialog,
  UpdateDialog,
  VoiceDialog,
  WhatsNewDialog,
  useDictation,
  releaseHistory,
  updateChecks,
  setErrorReporting,
  usePinMode,
  whatsNewSinceLastRun,
  type Release,
  type SettingsSection,
  type UpdateState,
  type VoiceResult,
} from "./features";
import { MicIcon, NotesListIcon } from "../kit/icons";
import { currentPlatform } from "../platform/platform";
import { wasReloadedAfterCrash } from "../platform/pageReload";
import { applyTheme, applyZoom, isMacHost } from "./theme";
import { useCalcEnv } from "./useCalcEnv";
import { putDictation } from "./dictation";
import { useMediaQuery } from "../kit/useMediaQuery";
import { useWindowShortcuts } from "./windowShortcuts";
import { WindowTools } from "../kit/WindowTools";

/** A window this wide or narrower shows the compact tab bar, in px. */
const COMPACT_WIDTH = 600;
/** The first automatic update check waits this long after start or after turning checks on. */
const FIRST_UPDATE_CHECK_MS = 5_000;
const UPDATE_CHECK_EVERY_MS = 3_600_000;

type Renaming = { id: NoteId; where: "tab" | "sidebar" };
type WhatsNew = { title: string; releases: readonly Release[] };

export type QueuedDialog = "consent" | "whatsNew" | "update";

/**
 * Which of the dialogs that wait for each other shows now: the error-report
 * question first, then what's new, then a found update.
 */
export function queuedDialog(state: {
  consentAsked: boolean;
  whatsNew: boolean;
  update: boolean;
}): QueuedDialog | null {
  if (!state.consentAsked) return "consent";
  if (state.whatsNew) return "whatsNew";
  if (state.update) return "update";
  return null;
}

const drop = () => undefined;

/** The root of the notes window. */
export function MainWindow() {
  const [cloud] = useState(() => createWindowCloud(currentPlatform()));
  const store = useNotesStore(cloud);
  const t = useTexts();
  const language = useUiLanguage();

  const [prefs, setPrefs] = useState<Prefs>(loadPrefs);
  // Shown once, when the host loaded this page again after its process died.
  const [reloadNotice, setReloadNotice] = useState(wasReloadedAfterCrash);
  const prefsRef = useRef(prefs);
  // Changes made in one turn build on each other through the reference.
  const updatePrefs = useCallback((change: (prefs: Prefs) => Prefs) => {
    const next = change(prefsRef.current);
    prefsRef.current = next;
    savePrefs(next);
    setUiLanguage(next.language);
    setPrefs(next);
  }, []);

  const env = useCalcEnv(prefs.decimals);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsSection, setSettingsSection] = useState<SettingsSection | null>(null);
  const [sidebarOpen, setSidebarOpen] = useState(loadSidebarOpen);
  const [quickOpen, setQuickOpen] = useState(false);
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const [whatsNew, setWhatsNew] = useState<WhatsNew | null>(null);
  const [update, setUpdate] = useState<UpdateState | null>(null);
  const [uninstallOpen, setUninstallOpen] = useState(false);
  const [voice, setVoice] = useState<"here" | null>(null);
  const [sort, setSort] = useState<SortMode>(loadNoteSort);
  const bindings = useMemo(() => effectiveBindings(prefs.shortcuts), [prefs.shortcuts]);
  const compact = useMediaQuery(COMPACT_WIDTH);
  const searchRef = useRef<HTMLInputElement>(null);
  const commands = useRef<EditorCommands | null>(null);
  const pin = usePinMode({ prefs, updatePrefs, sidebarOpen, setSidebarOpen });
  const dictation = useDictation(cloud);

  const sorted = useMemo(
    () => sortNotes(store.order, sort, store.pinned, store.modifiedAt),
    [store.order, sort, store.pinned, store.modifiedAt],
  );
  const pinnedSet = useMemo(() => new Set(store.pinned), [store.pinned]);
  // The sidebar searches in this order.
  useSearchPreparation(store.library, sorted, store.ready);

  const openSettings = (section: SettingsSection | null = null) => {
    setSettingsSection(section);
    setSettingsOpen(true);
  };
  const closeSettings = () => {
    setSettingsOpen(false);
    setSettingsSection(null);
  };
  const toggleSettings = () => (settingsOpen ? closeSettings() : openSettings());
  const showHistory = () => setWhatsNew({ title: texts().whatsNew.history, releases: releaseHistory() });
  const checkNow = () =>
    void updateChecks?.check(true).then((found) => {
      if (found !== null) setUpdate(found);
    });

  const createNote = (group: GroupPath | null, where: Renaming["where"]) =>
    void store.create(group).then((id) => {
      if (id !== null) setRenaming({ id, where });
    });
  const rename = (id: NoteId, name: string) => {
    setRenaming(null);
    store.rename(id, name);
  };
  const startRename = (where: Renaming["where"]) => (id: NoteId | null) =>
    setRenaming(id === null ? null : { id, where });
  const voiceDone = (result: VoiceResult) =>
    putDictation(commands.current?.view() ?? null, result, (name, text) => store.create(null, { name, text }));
  const copyNote = (id: NoteId, mode: CopyMode) =>
    void currentPlatform()
      .copyText(copyNoteText(store.latestText(id), env, mode, markdownToPlain))
      .catch(drop);

  // What this window's actions do; shortcuts, buttons and menus run them through `actions`.
  const context: ActionContext = {
    searchNotes: () => {
      setSidebarOpen(true);
      // The field exists only once the opened sidebar has rendered.
      setTimeout(() => searchRef.current?.focus(), 0);
    },
    newNote: () => createNote(null, "tab"),
    showQuickOpen: () => setQuickOpen(true),
    toggleSettings,
    closeTab: () => {
      const shown = store.note?.id;
      if (settingsOpen) closeSettings();
      else if (shown !== undefined && shown !== INBOX_ID) store.closeTab(shown);
      else currentPlatform().hideWindow().catch(drop);
    },
    zoom: (step) => updatePrefs((p) => ({ ...p, zoom: step === 0 ? 100 : stepZoom(p.zoom, step) })),
    format: (id) => {
      const view = commands.current?.view();
      if (view) formatCommands[id](view);
    },
    showHistory,
    checkForUpdates: checkNow,
    uninstall: () => setUninstallOpen(true),
    dictate: () => {
      if (store.note && currentPlatform().voice) setVoice("here");
    },
  };
  const actionState: ActionState = { settingsOpen };
  const actions = bindActions(context, actionState, bindings);
  useWindowShortcuts(bindings, context, actionState);

  useEffect(() => applyTheme(prefs.theme), [prefs.theme]);
  useEffect(() => applyZoom(prefs.zoom), [prefs.zoom]);
  useEffect(() => void currentPlatform().setTrayVisible(prefs.trayIcon).catch(drop), [prefs.trayIcon]);
  useEffect(
    () => void currentPlatform().setMenuLabels(texts().menu, texts().fileChooser).catch(drop),
    [prefs.language],
  );
  useEffect(
    () => void currentPlatform().setQuickShortcut(toAccelerator(bindings.quickEntry)).catch(drop),
    [bindings.quickEntry],
  );
  useEffect(() => saveSidebarOpen(sidebarOpen), [sidebarOpen]);
  useEffect(() => saveNoteSort(sort), [sort]);
  useEffect(() => {
    let live = true;
    currentPlatform()
      .appVersion()
      .then((version) => live && setErrorReporting(prefs.sendErrorReports, version))
      .catch(drop);
    return () => {
      live = false;
    };
  }, [prefs.sendErrorReports]);

  const latestActions = useLatest(actions);
  useEffect(() => {
    const platform = currentPlatform();
    const run = (id: ActionId) => () => void latestActions.current.run(id);
    const unsubscribe = [
      // The menu's settings item opens the settings; it never closes them.
      platform.onOpenSettings(() => openSettings()),
      platform.onOpenWhatsNew(run("whatsNew")),
      platform.onCheckForUpdates(run("checkUpdates")),
      platform.onUninstallRequested(run("uninstall")),
    ];
    // Not dropped when the effect is cleaned up: the answer stored the version, so a second
    // run of this effect (development's double mount) finds nothing new.
    whatsNewSinceLastRun()
      .then((fresh) => {
        if (fresh.length > 0) setWhatsNew({ title: texts().whatsNew.title, releases: fresh });
      })
      .catch(drop);
    return () => unsubscribe.forEach((end) => end());
  }, []);

  useEffect(() => {
    const checks = updateChecks;
    if (!prefs.autoUpdates || !checks) return;
    let live = true;
    let every: ReturnType<typeof setInterval> | undefined;
    const check = () => {
      if (!checks.isDue()) return;
      void checks.check(false).then((found) => {
        if (live && found !== null) setUpdate(found);
      });
    };
    const first = setTimeout(() => {
      check();
      every = setInterval(check, UPDATE_CHECK_EVERY_MS);
    }, FIRST_UPDATE_CHECK_MS);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, [prefs.autoUpdates]);

  const note = store.note;
  const sidebarShowing = sidebarOpen && store.ready;
  const waiting = queuedDialog({
    consentAsked: prefs.errorReportsAsked,
    whatsNew: whatsNew !== null,
    update: update !== null,
  });

  const windowTools = <WindowTools actions={actions} pin={pin} settingsOpen={settingsOpen} />;

  const tabBar = store.ready && (
    <TabBar
      tabs={store.openTabs}
      active={note?.id ?? null}
      renaming={renaming?.where === "tab" ? renaming.id : null}
      compact={compact}
      ops={{
        open: (id) => store.open(id),
        startRename: startRename("tab"),
        rename,
        close: store.closeTab,
        copy: copyNote,
        reorder: store.reorderTabs,
      }}
      actions={actions}
      sidebar={sidebarShowing ? null : { open: sidebarOpen, toggle: () => setSidebarOpen(!sidebarOpen) }}
      tools={windowTools}
    />
  );

  return (
    <div className="app">
      {isMacHost() && settingsOpen && (
        <div className="titlebar has-lights" {...DRAG_REGION}>
          {windowTools}
        </div>
      )}
      <div className="workspace" hidden={settingsOpen}>
        {sidebarShowing && (
          <Sidebar
            ref={searchRef}
            notes={{
              library: store.library,
              order: sorted,
              groups: store.groups,
              marks: store.marks,
              tagColors: store.tagColors,
              pinned: pinnedSet,
              modifiedAt: store.modifiedAt,
            }}
            active={note?.id ?? null}
            renaming={renaming?.where === "sidebar" ? renaming.id : null}
            sort={sort}
            onSort={setSort}
            actions={actions}
            footer={<AccountPlate cloud={cloud} onOpen={() => openSettings("account")} />}
            windowBar={
              <button
                type="button"
                className="tab-tool is-on"
                title={t.tabs.notesListHint}
                aria-label={t.tabs.notesList}
                onClick={() => setSidebarOpen(false)}
              >
                <NotesListIcon />
              </button>
            }
            lights={isMacHost()}
            ops={{
              open: (id, line) => store.open(id, line),
              startRename: startRename("sidebar"),
              rename,
              remove: store.remove,
              drop: store.drop,
              createNote: (group) => createNote(group, "sidebar"),
              createGroup: store.createGroup,
              renameGroup: store.renameGroup,
              deleteGroup: store.deleteGroup,
              copy: copyNote,
              listTrash: store.listTrash,
              restore: store.restore,
              togglePin: store.togglePin,
              setTags: store.setTags,
              setArchived: store.setArchived,
              setTagColor: store.setTagColor,
              moveTo: store.moveTo,
            }}
          />
        )}
        <div className="main-col">
          {isMacHost() ? (
            <div className={sidebarShowing ? "titlebar" : "titlebar has-lights"} {...DRAG_REGION}>
              {store.ready ? tabBar : windowTools}
            </div>
          ) : (
            tabBar
          )}
          {reloadNotice && (
            <div className="error-bar" role="status" onClick={() => setReloadNotice(false)}>
              <span>{t.failures.pageReloaded}</span>
              <button type="button" className="error-close" aria-label={t.close}>
                ×
              </button>
            </div>
          )}
          {store.error !== null && (
            <div className="error-bar" role="alert" onClick={store.dismissError}>
              <span>{store.error}</span>
              <button type="button" className="error-close" aria-label={t.close}>
                ×
              </button>
            </div>
          )}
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
                shortcuts={bindings}
                language={language}
              />
            )}
            {note && currentPlatform().voice && (
              <button
                type="button"
                className="voice-fab"
                title={t.voice.dictateHint}
                aria-label={t.voice.dictate}
                onClick={() => actions.run("dictate")}
              >
                <MicIcon />
              </button>
            )}
          </div>
        </div>
      </div>
      {waiting === "consent" && (
        <ReportsConsentDialog
          onAnswer={(send) => updatePrefs((p) => ({ ...p, sendErrorReports: send, errorReportsAsked: true }))}
        />
      )}
      {waiting === "whatsNew" && whatsNew && (
        <WhatsNewDialog title={whatsNew.title} releases={whatsNew.releases} onClose={() => setWhatsNew(null)} />
      )}
      {waiting === "update" && update !== null && <UpdateDialog state={update} onClose={() => setUpdate(null)} />}
      {uninstallOpen && <UninstallDialog onClose={() => setUninstallOpen(false)} />}
      {voice && (
        <VoiceDialog
          title={t.voice.dictate}
          recognize={dictation ? (pcm) => dictation(pcm, language) : undefined}
          onDone={voiceDone}
          onClose={() => setVoice(null)}
        />
      )}
      {quickOpen && store.ready && (
        <QuickOpenDialog order={store.order} onOpen={(id) => store.open(id)} onClose={() => setQuickOpen(false)} />
      )}
      {settingsOpen && (
        <SettingsPanel
          initialSection={settingsSection}
          prefs={prefs}
          onChange={(next) => updatePrefs(() => next)}
          onQuickShortcut={(binding) => currentPlatform().setQuickShortcut(toAccelerator(binding))}
          onShowHistory={() => actions.run("whatsNew")}
          onCheckForUpdates={() => actions.run("checkUpdates")}
          onUninstall={() => actions.run("uninstall")}
          account={<AccountPanel cloud={cloud} />}
          onClose={closeSettings}
        />
      )}
    </div>
  );
}
