// One window's notes library: the notes and groups, their texts, the tabs and pins,
// the note shown in the editor, and every library operation. State lives here, outside
// React; `useNotesStore` renders it.
import type * as Y from "yjs";
import { noteDisplayName, texts } from "../model/settings/language";
import { loadWorkspace, saveWorkspace } from "../model/settings/storedValues";
import { createSerialQueue } from "../kit/serialQueue";
import { appendUnderHeading } from "../model/notes/append";
import { idleCloud, type CloudHost } from "./cloudHost";
import { applyTextDiff, mergeTexts, noteDocText, type ChangeOrigin } from "../model/notes/docs";
import {
  INBOX_ID,
  baseName,
  childNames,
  cleanNoteName,
  isSameOrInside,
  joinPath,
  parentPath,
  rebasePath,
  uniqueName,
  type GroupPath,
  type NoteId,
} from "../model/notes/ids";
import { emptyMark, type NoteMark } from "../model/notes/marks";
import { NameTakenError, isChangedOnDisk } from "../model/notes/errors";
import { WRITE_TRIES, noteFiles, writeChecked, type NoteOnDisk } from "../model/notes/noteFiles";
import { addTab, closeTabIn, insertTab, isNameFree, planDrop } from "../model/notes/order";
import type {
  LibraryFiles,
  LibraryRead,
  NotesActions,
  NotesPlatform,
  NotesStore,
  NotesStoreHandle,
  NotesStoreOptions,
  WindowEvents,
} from "./storeTypes";
import { SyncDocs } from "./syncDocs";
import { restorableName } from "../model/notes/trash";
import {
  groupDeleted,
  groupRenamed,
  noteCreated,
  noteDeleted,
  noteRenamed,
  pinToggled,
  rebaseKeys,
  scanned,
  withGroupPrefixes,
  withKey,
  withoutKeys,
  workspaceRestored,
  workspaceToSave,
} from "./transitions";

export type * from "./storeTypes";

/** A failed save is tried again by itself after this long, then twice as long each time up to the most. */
export const RETRY_FIRST_MS = 1000;
export const RETRY_MAX_MS = 30_000;

/** Texts longer than this are opened and saved in steps with pauses between (see `breathe`). */
const LONG_TEXT = 2_000_000;

/** A save happens this long after the last keystroke. */
export const EDIT_DEBOUNCE_MS = 400;

/**
 * How often a merge is read and written again when another program keeps changing
 * the note between the store's read and its write. Each round takes that program's
 * change in, so only a file rewritten faster than the store can read it runs out.
 */
export { WRITE_TRIES };

interface PendingEdit {
  id: NoteId;
  /** Reads the edit's text (once; later calls give the same string). */
  text: () => string;
  timer: ReturnType<typeof setTimeout>;
}

function readOnce(text: string | (() => string)): () => string {
  if (typeof text === "string") return () => text;
  let read: string | undefined;
  return () => (read ??= text());
}

const EDITOR: ChangeOrigin = "editor";

const initialState: NotesStore = Object.freeze({
  ready: false,
  order: [INBOX_ID],
  openTabs: [INBOX_ID],
  pinned: [],
  modifiedAt: new Map(),
  groups: [],
  library: new Map(),
  note: null,
  marks: Object.freeze({}),
  tagColors: Object.freeze({}),
  error: null,
});

/** A save that would have written something other than what the editor shows; nothing was written. */
export class NotSavedError extends Error {
  constructor() {
    super("the note's file would not hold what the editor shows");
    this.name = "NotSavedError";
  }
}

/** A note whose file exists but cannot be read (not UTF-8, no permission): the message names it. */
export class UnreadableNoteError extends Error {
  constructor(
    readonly id: NoteId,
    readonly reason: unknown,
  ) {
    super(reason instanceof Error ? reason.message : String(reason));
  }
}

/**
 * Reads what listing the notes needs. The notes window starts it as its page boots, so the host
 * answers while the window renders; its store takes it as its first load (`ahead`).
 */
export function readLibrary(platform: NotesPlatform, docs: SyncDocs = new SyncDocs(platform)): LibraryRead {
  const files = noteFiles(platform);
  async function read(): Promise<LibraryFiles> {
    // Steps of the start-up trace (see shell/startup_trace.h).
    performance.mark("quillet-notes-load");
    // The documents' own files are read while the notes are scanned and read.
    const docsLoaded = docs.load();
    docsLoaded.catch(() => undefined);
    const scan = await platform.scan();
    const notes = [...scan.notes];
    // The Inbox made here is known to be empty; one made by another window meanwhile is read.
    let madeInbox = false;
    if (!notes.some((n) => n.id === INBOX_ID)) {
      try {
        await files.write(INBOX_ID, "", null);
        madeInbox = true;
      } catch (error) {
        // Made by another window meanwhile: it is there, which is all that was wanted.
        if (!isChangedOnDisk(error)) throw error;
      }
      notes.push({ id: INBOX_ID, modified: 0 });
    }
    let unreadable: unknown = null;
    const texts = await Promise.all(
      notes.map((n) =>
        (madeInbox && n.id === INBOX_ID ? Promise.resolve({ text: "" }) : files.read(n.id)).then(
          (disk) => disk.text ?? "",
          (error: unknown) => {
            unreadable ??= new UnreadableNoteError(n.id, error);
            return undefined;
          },
        ),
      ),
    );
    await docsLoaded;
    return { scan, notes, read: texts, unreadable };
  }
  const result = read();
  // A read that nobody takes must not count as an unhandled failure; the store reports its own.
  result.catch(() => undefined);
  return { docs, files: result };
}

type FailureReasons = ReturnType<typeof texts>["failures"]["reasons"];

/** The host's failure codes that have a text of their own; any other code shows the system's text. */
export const REASON_OF_CODE: Readonly<Record<string, keyof FailureReasons>> = Object.freeze({
  permission_denied: "permissionDenied",
  read_only: "readOnly",
  no_space: "noSpace",
  not_found: "notFound",
  name_too_long: "nameTooLong",
  invalid_path: "invalidPath",
  not_utf8: "notUtf8",
  not_a_note: "notANote",
  changed_on_disk: "changedOnDisk",
});

function codeOf(error: unknown): string | null {
  if (typeof error !== "object" || error === null) return null;
  const code = (error as { code?: unknown }).code;
  return typeof code === "string" ? code : null;
}

/** The text a failure shows after its label, in the interface language where its kind is known. */
export function failureText(error: unknown): string {
  const failures = texts().failures;
  if (error instanceof UnreadableNoteError) {
    return `${noteDisplayName(error.id)}: ${failureText(error.reason)}`;
  }
  if (error instanceof NameTakenError) {
    return error.what === "group" ? failures.groupTaken(error.taken) : failures.noteTaken(error.taken);
  }
  if (error instanceof NotSavedError) return failures.reasons.notSaved;
  const code = codeOf(error);
  if (code !== null && Object.hasOwn(REASON_OF_CODE, code)) return failures.reasons[REASON_OF_CODE[code]];
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

export function createNotesStore(options: NotesStoreOptions): NotesStoreHandle {
  const platform = options.platform;
  const files = noteFiles(platform);
  // A read of the library started before the store was made, taken by the first load.
  let firstRead = options.ahead ?? null;
  const docs = firstRead?.docs ?? options.docs ?? new SyncDocs(platform);
  const cloud = options.cloud ?? idleCloud;
  const workspace = options.workspace ?? { load: loadWorkspace, save: saveWorkspace };
  const now = options.now ?? Date.now;

  // Store operations, the refresh and the cloud's writes, one at a time.
  const run = createSerialQueue();
  // Everything that reads, merges or writes note files, the debounced save included.
  // Operations run their file work here too, so a save fired by the timer never
  // interleaves with a rename, a refresh or an append of the same note.
  const fileWork = createSerialQueue();

  let state: NotesStore = initialState;
  const listeners = new Set<() => void>();
  let scanTimes = new Map<NoteId, number>();
  let pending: PendingEdit | null = null;
  // The edit being saved: still the latest text of its note until the save has merged it.
  let saving: { id: NoteId; text: string } | null = null;
  // The wait before the next try of a failed save; 0 after a save that succeeded.
  let retryDelay = 0;
  let version = 0;
  let refreshing = false;
  let marksCounter = 0;
  let marksSeen = -1;
  let attachedCount = 0;
  let loading: Promise<void> | null = null;
  let cloudStarted = false;
  // The save failure that the error bar shows, if it shows one.
  let failedSave: { id: NoteId; error: string | null } | null = null;
  // Documents an editor writes into. While an editor is bound to a document, the
  // document already holds what the editor reports through `edit`.
  const editorDocs = new WeakSet<Y.Doc>();
  const watchedDocs = new WeakSet<Y.Doc>();

  // ---- state

  // What follows a change of state, whichever operation made it.
  const effects: ((next: NotesStore, prev: NotesStore) => void)[] = [
    (next, prev) => {
      const saved = workspaceToSave(prev, next);
      if (saved) workspace.save(saved);
    },
    (next, prev) => {
      if (next.ready && !prev.ready) startCloud();
    },
  ];

  function update(patch: Partial<NotesStore>): void {
    const prev = state;
    const next: NotesStore = { ...prev, ...patch };
    if (next.ready !== prev.ready || next.order !== prev.order || marksSeen !== marksCounter) {
      marksSeen = marksCounter;
      next.marks = next.ready ? docs.marks() : initialState.marks;
      next.tagColors = next.ready ? { ...docs.tagColors() } : initialState.tagColors;
    }
    state = next;
    for (const effect of effects) effect(next, prev);
    for (const listener of [...listeners]) listener();
  }

  function fail(label: string, error: unknown): void {
    update({ error: `${label}: ${failureText(error)}` });
    failedSave = null;
  }

  /** Shows that a save of the note failed; the next save of that note that succeeds clears it. */
  function failSave(id: NoteId, error: unknown): void {
    fail(saveLabel(id), error);
    failedSave = { id, error: state.error };
  }

  function saveSucceeded(id: NoteId): void {
    if (failedSave?.id !== id) return;
    if (state.error === failedSave.error) update({ error: null });
    failedSave = null;
  }

  const failures = () => texts().failures;
  const saveLabel = (id: NoteId) => failures().save(noteDisplayName(id));

  /** Runs an operation in the queue and its body as file work; a failure becomes `error`. */
  function operation(label: () => string, body: () => Promise<void>): Promise<boolean> {
    return run(() => fileWork(body)).then(
      () => true,
      (error: unknown) => {
        fail(label(), error);
        return false;
      },
    );
  }

  // ---- reading and writing note files

  /**
   * Lets the window paint and take input between the steps of opening or saving
   * a very long note: each step (reading, merging, writing, opening the editor)
   * walks the whole text, and run back to back they held the page for seconds.
   */
  function breathe(text: string | null): Promise<void> {
    return text !== null && text.length > LONG_TEXT
      ? new Promise((resolve) => setTimeout(resolve, 0))
      : Promise.resolve();
  }

  /** The note's text on disk; a read that fails rejects, a missing note is null. */
  async function readText(id: NoteId): Promise<string | null> {
    try {
      return (await files.read(id)).text;
    } catch (error) {
      throw new UnreadableNoteError(id, error);
    }
  }

  function watchDoc(doc: Y.Doc): void {
    if (watchedDocs.has(doc)) return;
    watchedDocs.add(doc);
    doc.on("afterTransaction", (tr: Y.Transaction) => {
      if (tr.origin === EDITOR) editorDocs.add(doc);
    });
  }

  /**
   * Reads the note, merges the disk text with its document and writes the result,
   * refusing to replace a change that another program made after the read: then it
   * reads and merges again. `merge` turns what was read into the text to write.
   */
  async function saveMerged(id: NoteId, merge: (disk: NoteOnDisk) => Promise<string>): Promise<void> {
    let fileGone = false;
    await writeChecked(files, id, async (disk) => {
      fileGone = disk.text === null && docs.idOf(id) !== undefined;
      const final = await merge(disk);
      // Merging (and storing the document's state), showing and sending a long note each take
      // their own moment, not one long hold of the window.
      await breathe(final);
      update({ library: withKey(state.library, id, final), modifiedAt: withKey(state.modifiedAt, id, now()) });
      await breathe(final);
      return final;
    });
    if (fileGone) void docs.storeAgain();
    await docs.written(id);
    cloud.soon();
  }

  /** Writes the pending edit, merged with what changed on disk. Never rejects. */
  async function flushNow(): Promise<void> {
    const edit = pending;
    if (!edit) return;
    clearTimeout(edit.timer);
    pending = null;
    const shown = state.note;
    const editorDoc = shown !== null && shown.id === edit.id ? shown.ytext.doc : null;
    const bound = editorDoc !== null && editorDocs.has(editorDoc);
    // A bound editor's text is in the document already, in a few long runs: joining the editor's
    // lines instead took the better part of a second in a note of 761,000 lines.
    const text = bound ? shown!.ytext.toString() : edit.text();
    saving = { id: edit.id, text };
    try {
      // The document the editor shows is the one saved, even where the note lost its id under it.
      if (editorDoc !== null) docs.hold(edit.id, editorDoc);
      // A bound editor has put its text into the document itself; writing it again
      // with another origin would apply the same change twice.
      if (!bound) docs.typed(edit.id, text);
      await saveMerged(edit.id, async (disk) => {
        const merged = await docs.toWrite(edit.id, text, disk.text);
        saving = null;
        // What is written must be what the editor shows (with the disk's changes merged into both):
        // a save of some other document's text would report success while the typing is lost. The
        // editor may have moved to another device's document meanwhile, with its typing.
        const now = state.note;
        if (editorDoc !== null && now?.id === edit.id) {
          if (docs.docOf(edit.id) !== now.ytext.doc || merged !== now.ytext.toString()) throw new NotSavedError();
        }
        return merged;
      });
      retryDelay = 0;
      saveSucceeded(edit.id);
    } catch (error) {
      failSave(edit.id, error);
      retryLater(edit);
    } finally {
      saving = null;
    }
  }

  /**
   * After a failed save the edit waits again and is tried once more by itself, later each time,
   * so a folder that becomes writable again gets the text without a keystroke. A newer edit, a
   * flush or the note's deletion takes its place as usual.
   */
  function retryLater(edit: PendingEdit): void {
    if (pending) return;
    retryDelay = Math.min(Math.max(retryDelay * 2, RETRY_FIRST_MS), RETRY_MAX_MS);
    pending = { id: edit.id, text: edit.text, timer: setTimeout(() => void flush(), retryDelay) };
  }

  function flush(): Promise<void> {
    return fileWork(flushNow);
  }

  function dropPending(test: (id: NoteId) => boolean): void {
    if (pending && test(pending.id)) {
      clearTimeout(pending.timer);
      pending = null;
    }
  }

  /** Writes a new note under the first free form of the name; gives its id. */
  async function writeNewNote(group: GroupPath | null, wanted: string, text: string): Promise<NoteId> {
    const taken = childNames(state.order, group);
    for (let attempt = 1; ; attempt++) {
      const id = joinPath(group, uniqueName(wanted, taken));
      // One round only: a file that appeared under the name sends the search on to the next name.
      const written = await writeChecked(files, id, (disk) => (disk.text === null ? text : null), 1).catch(
        (error: unknown) => {
          if (!isChangedOnDisk(error) || attempt >= WRITE_TRIES) throw error;
          return null;
        },
      );
      if (written !== null) return id;
      if (attempt >= WRITE_TRIES) throw new NameTakenError("note", baseName(id));
      taken.push(baseName(id));
    }
  }

  // ---- open

  /** Shows the note; `justRead` is its text as the caller has just read it from disk. */
  async function openNow(id: NoteId, line: number | null = null, justRead?: string): Promise<void> {
    await flushNow();
    // A file gone since the last scan is not an empty note: merged as one, it would
    // empty a document that is open already.
    const read = justRead ?? (await readText(id));
    const disk = read ?? state.library.get(id) ?? "";
    await breathe(disk);
    const doc = await docs.open(id, disk, read === null);
    await breathe(disk);
    watchDoc(doc);
    const ytext = noteDocText(doc);
    const text = ytext.toString();
    version += 1;
    update({
      library: withKey(state.library, id, text),
      openTabs: addTab(state.openTabs, id),
      note: { id, text, ytext, version, line },
    });
  }

  // ---- load

  async function loadNow(): Promise<void> {
    if (state.ready) return;
    const ahead = firstRead;
    firstRead = null;
    const { scan, notes, read, unreadable } = await (ahead ?? readLibrary(platform, docs)).files;
    if (attachedCount === 0) return;
    // A note that could not be read keeps its document id but is not matched by text. The notes
    // are listed without waiting for the ids' file to be written.
    await docs.reconcileQueued(
      notes.flatMap((n, i) => {
        const text = read[i];
        if (text !== undefined) return [{ path: n.id, text }];
        return docs.idOf(n.id) !== undefined ? [{ path: n.id, text: "" }] : [];
      }),
    );
    const library = new Map<NoteId, string>();
    notes.forEach((n, i) => {
      const text = read[i];
      if (text === undefined) return;
      library.set(n.id, text);
      scanTimes.set(n.id, n.modified);
    });
    const { active, ...lists } = workspaceRestored(workspace.load(), new Set(notes.map((n) => n.id)));
    update({
      ...lists,
      modifiedAt: new Map(notes.map((n) => [n.id, n.modified])),
      groups: scan.groups,
      library,
      note: null,
      ready: true,
    });
    performance.mark("quillet-notes-listed");
    // Its text was read with the others a moment ago: the window shows it without a second read.
    await openNow(active, null, library.get(active));
    if (unreadable !== null) fail(failures().openAll, unreadable);
  }

  function load(): Promise<void> {
    if (!loading) {
      loading = operation(() => failures().openAll, loadNow).then(() => {
        loading = null;
      });
    }
    return loading;
  }

  // ---- refresh

  async function refreshNow(): Promise<void> {
    await flushNow();
    const scan = await platform.scan();
    const changed = scan.notes.filter((n) => scanTimes.get(n.id) !== n.modified);
    const changedIds = new Set(changed.map((n) => n.id));
    let unreadable: unknown = null;
    const reread = new Map<NoteId, string>();
    await Promise.all(
      changed.map(async (n) => {
        try {
          const text = await readText(n.id);
          // Gone between the scan and the read: the next scan will say so. Taking
          // it for an empty note would empty the open note's document.
          if (text !== null) reread.set(n.id, text);
        } catch (error) {
          unreadable ??= error;
        }
      }),
    );
    // A note that was not read is read again at the next refresh.
    scanTimes = new Map(
      scan.notes.filter((n) => !changedIds.has(n.id) || reread.has(n.id)).map((n) => [n.id, n.modified]),
    );
    // The Inbox and a note with an edit waiting stay in the library whatever the scan found (the
    // notes folder removed under the window, say): they keep their document ids, so the next save
    // writes their documents instead of fresh empty ones.
    const held = [INBOX_ID, pending?.id].filter(
      (id): id is NoteId => id !== undefined && !scan.notes.some((n) => n.id === id),
    );
    await docs.reconcile(
      [
        ...scan.notes.map((n) => ({ path: n.id, text: reread.get(n.id) ?? state.library.get(n.id) ?? "" })),
        ...held.map((id) => ({ path: id, text: state.library.get(id) ?? "" })),
      ],
      (path) => state.library.get(path),
    );
    for (const [id, text] of reread) docs.fromDisk(id, text);

    update(scanned(state, scan, reread));
    const shown = state.note?.id;
    // The Inbox is never closed: shown with its file gone, it stays as it is until the next save.
    if (shown !== undefined && shown !== INBOX_ID && !scan.notes.some((n) => n.id === shown) && !pending) {
      await openNow(INBOX_ID);
    }
    if (unreadable !== null) throw unreadable;
  }

  function sync(): void {
    if (refreshing) return;
    refreshing = true;
    void operation(() => failures().refresh, refreshNow).finally(() => {
      refreshing = false;
    });
  }

  // ---- rename, move, delete

  async function renameNow(from: NoteId, to: NoteId, order?: NoteId[]): Promise<void> {
    await flushNow();
    await platform.renameNote(from, to);
    await docs.moved(from, to);
    if (pending && isSameOrInside(pending.id, from)) pending.id = rebasePath(pending.id, from, to);
    scanTimes.delete(from);
    update(noteRenamed(state, from, to, order));
  }

  async function deleteNow(id: NoteId): Promise<void> {
    await flushNow();
    await platform.trashNote(id);
    await docs.removed((path) => path === id);
    dropPending((p) => p === id);
    scanTimes.delete(id);
    const { change, show } = noteDeleted(state, id);
    update(change);
    if (show !== null) await openNow(show);
  }

  async function renameGroupNow(from: GroupPath, to: GroupPath): Promise<void> {
    await flushNow();
    await platform.renameGroup(from, to);
    await docs.groupMoved(from, to);
    if (pending) pending.id = rebasePath(pending.id, from, to);
    scanTimes = rebaseKeys(scanTimes, from, to);
    update(groupRenamed(state, from, to));
  }

  async function closeTabNow(id: NoteId): Promise<void> {
    const shown = state.note?.id ?? null;
    const { open, active } = closeTabIn(state.openTabs, id, shown);
    if (open !== state.openTabs) update({ openTabs: open });
    if (active !== null && active !== shown) await openNow(active);
    // A note in no tab needs no document in this window until it is opened again.
    if (state.note?.id !== id && !state.openTabs.includes(id)) await docs.release(id);
  }

  async function markNow(id: NoteId, change: (mark: NoteMark) => NoteMark): Promise<void> {
    const docId = docs.idOf(id);
    const current = docId !== undefined ? docs.markOfId(docId) : emptyMark;
    await docs.setMark(id, change(current));
    marksCounter += 1;
    update({});
    cloud.soon();
  }

  // ---- the cloud controller's side

  /**
   * Moves the editor to the document that took its note's place, at once: typing not yet saved
   * goes with it into the new document, and nothing more is typed into the old one.
   */
  function followDoc(path: NoteId, doc: Y.Doc): void {
    const shown = state.note;
    if (!shown || shown.id !== path || shown.ytext.doc === doc) return;
    const typed = shown.ytext.toString();
    if (typed !== (state.library.get(path) ?? "")) applyTextDiff(doc, typed, "text");
    watchDoc(doc);
    const ytext = noteDocText(doc);
    // An edit waiting to be saved reads the new document: the old one's text would undo the join.
    if (pending?.id === path) pending.text = () => ytext.toString();
    version += 1;
    update({ note: { ...shown, text: ytext.toString(), ytext, version } });
  }
  docs.onReplaced = followDoc;

  const cloudHost: CloudHost = {
    docs,
    inbox: INBOX_ID,
    run,
    flush,
    texts: () => state.library,
    latest: (path) => {
      const shown = state.note;
      return shown?.id === path ? shown.ytext.toString() : actions.latestText(path);
    },
    // A synced text must not replace what another program, the quick entry or a typed save
    // wrote since the store read the note: a file that moved on is merged into the document
    // first, and the write is refused and done again when it moves on once more.
    write: (path, text, fileBase) =>
      fileWork(async () => {
        let final = text;
        let base = fileBase;
        await writeChecked(files, path, async (disk) => {
          const doc = docs.docOf(path);
          if (base !== undefined && doc) {
            // The document's base is not the file's text: the file's change is taken against what it held.
            if (disk.text !== null && disk.text !== base) {
              const ytext = noteDocText(doc);
              applyTextDiff(doc, mergeTexts(base, ytext.toString(), disk.text), "disk");
              base = disk.text;
            }
            final = await docs.toWrite(path, text, null);
            return final === disk.text ? null : final;
          }
          // The document's text now, not `text`: a save may have merged more into it while
          // this write waited its turn.
          const outside = disk.text !== null && disk.text !== state.library.get(path);
          final = await docs.toWrite(path, text, outside ? disk.text : null);
          return final === disk.text ? null : final;
        });
        if (state.library.get(path) !== final) {
          update({ library: withKey(state.library, path, final), modifiedAt: withKey(state.modifiedAt, path, now()) });
        }
        await docs.written(path);
        // A document from another device may have taken the note's place: the editor moves to
        // it, or what is typed next would go into a document nothing saves any more.
        const shown = state.note;
        if (shown?.id === path) {
          const doc = await docs.open(path, final);
          if (doc !== shown.ytext.doc) {
            watchDoc(doc);
            const ytext = noteDocText(doc);
            version += 1;
            update({ note: { ...shown, text: ytext.toString(), ytext, version } });
          }
        }
      }),
    create: (path, text) =>
      fileWork(async () => {
        await platform.writeNote(path, text);
        update({
          library: withKey(state.library, path, text),
          order: state.order.includes(path) ? state.order : [...state.order, path],
          groups: withGroupPrefixes(state.groups, path),
          modifiedAt: withKey(state.modifiedAt, path, now()),
        });
      }),
    move: (from, to) =>
      fileWork(async () => {
        await renameNow(from, to);
        update({ groups: withGroupPrefixes(state.groups, to) });
      }),
    markChanged: () => {
      marksCounter += 1;
      update({});
    },
    trash: (path) => (path === INBOX_ID ? Promise.resolve() : fileWork(() => deleteNow(path))),
  };

  function startCloud(): void {
    if (cloudStarted || attachedCount === 0 || !state.ready) return;
    cloudStarted = true;
    cloud.start(cloudHost);
  }

  // ---- operations

  const actions: NotesActions = {
    cloud,

    open(id, line) {
      void operation(
        () => failures().open,
        () => openNow(id, line ?? null),
      );
    },

    edit(text) {
      const note = state.note;
      if (!note) return;
      if (pending) clearTimeout(pending.timer);
      pending = { id: note.id, text: readOnce(text), timer: setTimeout(() => void flush(), EDIT_DEBOUNCE_MS) };
    },

    flush,

    sync,

    async create(group, opts = {}) {
      let made: NoteId | null = null;
      const ok = await operation(
        () => failures().create,
        async () => {
          const text = opts.text ?? "";
          const wanted = cleanNoteName(opts.name ?? "") || texts().newNoteName;
          // The name is chosen among the notes the store knows; a file another program
          // made under it since the last scan is never written over.
          const id = await writeNewNote(group, wanted, text);
          made = id;
          update(noteCreated(state, id, text));
          await openNow(id);
        },
      );
      return ok ? made : null;
    },

    rename(id, name) {
      void operation(
        () => failures().rename,
        async () => {
          const clean = cleanNoteName(name);
          if (id === INBOX_ID || clean === "" || clean === baseName(id)) return;
          const group = parentPath(id);
          if (!isNameFree(state.order, group, clean, id)) throw new NameTakenError("note", clean);
          await renameNow(id, joinPath(group, clean));
        },
      );
    },

    moveTo(id, group) {
      void operation(
        () => failures().move,
        async () => {
          if (id === INBOX_ID || parentPath(id) === (group || null)) return;
          const name = baseName(id);
          if (!isNameFree(state.order, group, name, id)) throw new NameTakenError("note", name);
          await renameNow(id, joinPath(group, name));
        },
      );
    },

    remove(id) {
      if (id === INBOX_ID) return;
      void operation(
        () => failures().delete,
        () => deleteNow(id),
      );
    },

    drop(dragged, target, after) {
      void operation(
        () => failures().move,
        async () => {
          const f = failures();
          const plan = planDrop({ order: state.order, groups: state.groups }, dragged, target, after, {
            groupThere: f.groupThere,
            nameTakenIn: (group, name) => f.nameTakenIn(group ?? "", name),
          });
          switch (plan.kind) {
            case "none":
              return;
            case "reorder":
              update({ order: plan.order });
              return;
            case "move-note":
              await renameNow(plan.from, plan.to, plan.order);
              return;
            case "move-group":
              await renameGroupNow(plan.from, plan.to);
              return;
            case "error":
              throw new Error(plan.message);
          }
        },
      );
    },

    reorderTabs(id, target, after) {
      const openTabs = insertTab(state.openTabs, id, target, after);
      if (openTabs !== state.openTabs) update({ openTabs });
    },

    closeTab(id) {
      void operation(
        () => failures().closeTab,
        () => closeTabNow(id),
      );
    },

    togglePin(id) {
      update(pinToggled(state, id));
    },

    createGroup(name, parent) {
      void operation(
        () => failures().createGroup,
        async () => {
          const clean = cleanNoteName(name);
          if (clean === "") return;
          const path = joinPath(parent, clean);
          await platform.createGroup(path);
          if (!state.groups.includes(path)) update({ groups: [...state.groups, path] });
        },
      );
    },

    renameGroup(path, name) {
      void operation(
        () => failures().renameGroup,
        async () => {
          const clean = cleanNoteName(name);
          if (clean === "" || clean === baseName(path)) return;
          await renameGroupNow(path, joinPath(parentPath(path), clean));
        },
      );
    },

    deleteGroup(path) {
      void operation(
        () => failures().deleteGroup,
        async () => {
          await flushNow();
          await platform.trashGroup(path);
          const inside = (id: string) => isSameOrInside(id, path);
          await docs.removed(inside);
          dropPending(inside);
          scanTimes = withoutKeys(scanTimes, inside);
          const { change, showInbox } = groupDeleted(state, path);
          update(change);
          if (showInbox) await openNow(INBOX_ID);
        },
      );
    },

    async restore(entry) {
      await operation(
        () => failures().restore,
        async () => {
          const taken =
            entry.kind === "note" ? childNames(state.order, null) : state.groups.filter((g) => parentPath(g) === null);
          const name = uniqueName(restorableName(entry.name, texts().newNoteName), taken);
          await platform.restoreFromTrash(entry, name);
        },
      );
      sync();
    },

    listTrash: () => platform.listTrash(),

    async appendLine(id, line, heading) {
      await operation(
        () => saveLabel(id),
        async () => {
          await flushNow();
          // The appended line goes into the document as a change of the file would,
          // merged against what was last read or written: an edit typed meanwhile,
          // or a merged change not yet on disk, stays in the document.
          await saveMerged(id, (disk) => {
            const text = appendUnderHeading(disk.text ?? "", line, heading ?? null);
            return docs.toWrite(id, text, text);
          });
        },
      );
    },

    setTags(id, tags) {
      void operation(
        () => saveLabel(id),
        () => markNow(id, (mark) => ({ ...mark, tags })),
      );
    },

    setArchived(id, archived) {
      if (id === INBOX_ID) return;
      void operation(
        () => saveLabel(id),
        async () => {
          await markNow(id, (mark) => ({ ...mark, archived }));
          if (archived) await closeTabNow(id);
        },
      );
    },

    setTagColor(tag, color) {
      void operation(
        () => failures().save(tag),
        async () => {
          await docs.setTagColor(tag, color);
          marksCounter += 1;
          update({});
        },
      );
    },

    latestText(id) {
      if (pending && pending.id === id) return pending.text();
      if (saving && saving.id === id) return saving.text;
      return state.library.get(id) ?? "";
    },

    dismissError() {
      if (state.error !== null) update({ error: null });
    },
  };

  function attach(events?: WindowEvents | null): () => void {
    attachedCount += 1;
    const offs: (() => void)[] = [platform.onNoteChanged(() => sync())];
    if (events) {
      const listen = (target: WindowEvents["window"], type: string, handler: () => void) => {
        target.addEventListener(type, handler);
        offs.push(() => target.removeEventListener(type, handler));
      };
      const cloudSync = () => {
        if (cloudStarted) cloud.sync();
      };
      listen(events.window, "focus", () => {
        sync();
        cloudSync();
      });
      listen(events.document, "visibilitychange", () => {
        if (events.document.visibilityState !== "visible") return;
        sync();
        cloudSync();
      });
      listen(events.window, "blur", () => void flush());
      listen(events.window, "beforeunload", () => void flush());
    }
    if (state.ready) startCloud();
    else void load();
    let done = false;
    return () => {
      if (done) return;
      done = true;
      attachedCount -= 1;
      for (const off of offs) off();
      if (attachedCount === 0 && cloudStarted) {
        cloudStarted = false;
        cloud.stop();
      }
    };
  }

  return {
    ...actions,
    docs,
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    attach,
  };
}
