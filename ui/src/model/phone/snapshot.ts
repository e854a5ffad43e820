/**
 * The state snapshot the page posts to a phone host after every change: a
 * pure function of its inputs, plus the cache of note totals it reads.
 */
import { evaluateNote, noteTotal } from "../../calc/note";
import { calcFunctions } from "../../calc/functions";
import type { CalcEnv } from "../../calc/types";
import { INBOX_ID, parentPath, type GroupPath, type NoteId } from "../notes/ids";
import { dateSection, sortNotes, type DateSection, type SortMode } from "../notes/listing";
import { allTags, emptyMark, tagColor, type NoteMark, type TagColor } from "../notes/marks";
import { searchNotes } from "../notes/search";
import type { TrashEntry } from "../notes/trash";
import { languages, type UiLanguage } from "../settings/language";
import { decimalsOptions, themeOptions, zoomOptions, type Prefs } from "../settings/prefs";
import type { UiTexts } from "../settings/texts/en";
import { lastLines, modifiedLabel, notePreview, phoneGroups, type PhoneGroup } from "./values";

export interface PhoneNote {
  id: NoteId;
  name: string;
  group: GroupPath | null;
  preview: string;
  modified: number;
  modifiedLabel: string;
  pinned: boolean;
  inbox: boolean;
  total: string | null;
  section: DateSection;
  last: string[];
  tags: readonly string[];
  archived: boolean;
}

export interface PhoneAccount {
  email: string | null;
  status: string;
  busy: boolean;
  paid: boolean;
  sync: boolean;
}

export interface PhoneSearch {
  query: string;
  hits: { id: NoteId; name: string; group: GroupPath | null; lines: { line: number; text: string }[] }[];
}

export interface PhoneState {
  ready: boolean;
  texts: Record<string, string>;
  notes: PhoneNote[];
  groups: PhoneGroup[];
  sort: SortMode;
  tags: string[];
  knownTags: string[];
  tagColors: Record<string, TagColor>;
  open: { id: NoteId; name: string } | null;
  canUndo: boolean;
  canRedo: boolean;
  editing: boolean;
  account: PhoneAccount;
  keypad: { chips: string[]; decimal: string };
  formats: string[];
  error: string | null;
  askReports: boolean;
  settings: {
    language: UiLanguage;
    theme: Prefs["theme"];
    zoom: number;
    decimals: number | null;
    sendErrorReports: boolean;
    reportsAvailable: true;
    version: string | null;
    options: Record<"language" | "theme" | "zoom" | "decimals", [string, string][]>;
  };
  search: PhoneSearch | null;
  trash: TrashEntry[] | null;
  functions: { name: string; hint: string }[];
  colors: { name: string; label: string; hex: string }[];
}

/** The store's part of the inputs. */
export interface PhoneNotesInput {
  ready: boolean;
  order: readonly NoteId[];
  pinned: readonly NoteId[];
  modifiedAt: ReadonlyMap<NoteId, number>;
  groups: readonly GroupPath[];
  library: ReadonlyMap<NoteId, string>;
  note: { id: NoteId } | null;
  marks: Readonly<Record<NoteId, NoteMark>>;
  tagColors: Readonly<Record<string, TagColor>>;
  error: string | null;
}

export interface PhoneInputs {
  notes: PhoneNotesInput;
  sort: SortMode;
  dictionary: UiTexts;
  canUndo: boolean;
  canRedo: boolean;
  editing: boolean;
  account: PhoneAccount;
  formats: readonly string[];
  prefs: Prefs;
  version: string | null;
  query: string | null;
  trash: readonly TrashEntry[] | null;
  /** The text colours in palette order with their hexadecimal values. */
  colorHex: readonly (readonly [string, string])[];
  /** The note's total text, or null (`PhoneTotals.total`). */
  total: (text: string) => string | null;
  /** The name a note is shown under. */
  displayName: (id: NoteId) => string;
  now: number;
  /** Notes built by earlier snapshots, reused while nothing they show has changed. */
  noteCache?: PhoneNoteCache;
}

/** The built notes by id, with what each was built from. */
export type PhoneNoteCache = Map<NoteId, { from: readonly unknown[]; note: PhoneNote }>;

function sameInputs(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function localDay(ms: number): number {
  const d = new Date(ms);
  return d.getFullYear() * 10_000 + d.getMonth() * 100 + d.getDate();
}

type Evaluate = (text: string, env: CalcEnv) => string | null;

const evaluateTotal: Evaluate = (text, env) => noteTotal(evaluateNote(text, env))?.value ?? null;

/** Note totals by note text for one `CalcEnv`; a new env drops them all. */
export class PhoneTotals {
  private env: CalcEnv | null = null;
  private readonly cache = new Map<string, string | null>();
  /** How many notes were evaluated: a measure for tests and benchmarks. */
  evaluations = 0;

  constructor(private readonly evaluate: Evaluate = evaluateTotal) {}

  total(text: string, env: CalcEnv): string | null {
    if (env !== this.env) {
      this.env = env;
      this.cache.clear();
    }
    if (this.cache.has(text)) return this.cache.get(text)!;
    this.evaluations += 1;
    const total = this.evaluate(text, env);
    this.cache.set(text, total);
    return total;
  }

  /** How many texts are cached. */
  get size(): number {
    return this.cache.size;
  }

  /** Keeps only the given texts (the notes as they are now), so the cache does not grow with every edit. */
  retain(texts: Iterable<string>): void {
    const keep = new Set(texts);
    for (const text of [...this.cache.keys()]) if (!keep.has(text)) this.cache.delete(text);
  }
}

type Fn = (...args: never[]) => string;
const isFn = (value: unknown): value is Fn => typeof value === "function";

function placeholderText(value: unknown, args: number): string | null {
  if (typeof value === "string") return value;
  if (!isFn(value)) return null;
  const call = value as unknown as (...a: unknown[]) => string;
  return call(...["{0}", "{1}"].slice(0, args));
}

/** Every text the phone screens need, "{0}"/"{1}" in place of arguments. */
export function phoneTexts(t: UiTexts): Record<string, string> {
  const p = t.phone;
  const out: Record<string, string> = {
    appName: t.appName,
    notes: p.notes,
    search: p.search,
    nothingFound: t.sidebar.nothingFound,
    pinned: p.pinned,
    groups: p.groups,
    allNotes: p.allNotes,
    empty: p.empty,
    emptyHint: p.emptyHint,
    create: p.create,
    allShort: p.allShort,
    newNote: t.actions.newNote,
    newGroup: p.newGroup,
    newSubgroup: t.sidebar.newSubgroup,
    back: p.back,
    more: p.more,
    name: p.name,
    save: p.save,
    cancel: t.cancel,
    close: t.close,
    open: t.sidebar.open,
    rename: t.rename,
    renameGroup: t.sidebar.renameGroup,
    delete: t.sidebar.deleteToTrash,
    deleteGroup: t.sidebar.deleteGroup,
    deleteConfirm: t.delete,
    deleteNoteQuestion: t.sidebar.deleteNoteQuestion("{0}"),
    deleteGroupQuestion: t.sidebar.deleteGroupQuestion("{0}", 0, false),
    moveTo: p.moveTo,
    topLevel: p.topLevel,
    pin: t.sidebar.pin,
    unpin: t.sidebar.unpin,
    copyWithResults: t.copyWithResults,
    copyForSpreadsheet: t.copyForSpreadsheet,
    trash: t.sidebar.trash,
    trashEmpty: t.sidebar.trashEmpty,
    restore: t.sidebar.restore,
    sort: t.sidebar.sort,
    sortManual: t.sidebar.sorts.manual,
    sortName: t.sidebar.sorts.name,
    sortModified: t.sidebar.sorts.modified,
    settings: t.settings.title,
    undo: t.window.undo,
    redo: t.window.redo,
    emptyNote: p.emptyNote,
    sectionToday: p.today,
    sectionYesterday: p.yesterday,
    sectionWeek: p.sectionWeek,
    sectionEarlier: p.sectionEarlier,
    addLine: p.addLine,
    voiceNote: p.voiceNote,
    voiceDictate: t.voice.dictate,
    voiceListening: p.voiceListening,
    voiceStop: p.voiceStop,
    voiceCancel: p.voiceCancel,
    voiceNoPermission: p.voiceNoPermission,
    voiceFailed: p.voiceFailed,
    newShort: p.newShort,
    noCalc: p.noCalc,
    deleted: p.deleted("{0}"),
    tags: p.tags,
    newTag: p.newTag,
    archive: t.archive.title,
    toArchive: t.archive.put,
    fromArchive: t.archive.restore,
    archived: t.archive.mark,
    table: p.table,
    insert: p.insert,
    color: p.color,
    headings: p.headings,
    lists: p.lists,
    keypad: p.keypad,
    keyboard: p.keyboard,
    hideKeyboard: p.hideKeyboard,
    erase: p.erase,
    newLine: p.newLine,
    left: p.left,
    right: p.right,
    defaultColor: t.editor.defaultColor,
    attach: t.editor.attach,
    insertTable: t.editor.insertTable,
    tableSizeHint: t.editor.tableSize.hint,
    functions: t.editor.functions,
    formatting: t.editor.formatting,
    sectionGeneral: t.settings.sections.general,
    sectionAppearance: t.settings.sections.appearance,
    sectionHelp: t.settings.sections.help,
    language: t.settings.language,
    theme: t.settings.theme,
    textSize: p.textSize,
    decimals: t.settings.decimals,
    decimalsHint: t.settings.decimalsHint,
    reports: t.reports.setting,
    about: p.about,
    version: p.version("{0}"),
    history: t.whatsNew.history,
    reportsQuestion: t.reports.question,
    reportsExplanation: t.reports.explanation,
    reportsChangeLater: t.reports.changeLater,
    reportsAllow: t.reports.allow,
    reportsNotNow: t.reports.notNow,
  };
  for (const [key, value] of Object.entries(t.actions)) {
    const text = placeholderText(value, 1);
    if (text !== null) out[`format.${key}`] = text;
  }
  for (const [key, value] of Object.entries(t.account)) {
    const text = placeholderText(value, 1);
    if (text !== null) out[`acc.${key}`] = text;
  }
  out["acc.section"] = t.settings.sections.account;
  for (const [key, value] of Object.entries(p.updates)) {
    const text = placeholderText(value, 2);
    if (text !== null) out[`upd.${key}`] = text;
  }
  return out;
}

function settingsOptions(t: UiTexts): PhoneState["settings"]["options"] {
  return {
    language: languages.map((l) => [l.code, l.name]),
    theme: themeOptions.map((theme) => [theme, t.settings.themes[theme]]),
    zoom: zoomOptions.map((zoom) => [String(zoom), t.settings.zooms[zoom]]),
    decimals: decimalsOptions.map((d) => (d === null ? ["auto", t.settings.decimalsAuto] : [String(d), String(d)])),
  };
}

/** The snapshot; its keys are in the order the phone host reads them. */
export function buildPhoneState(input: PhoneInputs): PhoneState {
  const { notes: store, dictionary: t, prefs } = input;
  const markOf = (id: NoteId) => (Object.hasOwn(store.marks, id) ? store.marks[id] : emptyMark);
  const pinned = new Set(store.pinned);
  const ids = sortNotes(store.order, input.sort, pinned, store.modifiedAt);
  const cache = input.noteCache;
  // A label or section changes only with the day (and the minute for today's times).
  const today = localDay(input.now);
  const notes: PhoneNote[] = ids.map((id) => {
    const text = store.library.get(id) ?? "";
    const modified = store.modifiedAt.get(id) ?? 0;
    const mark = markOf(id);
    const name = input.displayName(id);
    const total = input.total(text);
    const from = [text, modified, pinned.has(id), mark, name, total, today, prefs.language, t];
    const known = cache?.get(id);
    if (known && sameInputs(known.from, from)) return known.note;
    const note: PhoneNote = {
      id,
      name,
      group: parentPath(id),
      preview: notePreview(text),
      modified,
      modifiedLabel: modifiedLabel(modified, input.now, prefs.language, t.phone.yesterday),
      pinned: pinned.has(id),
      inbox: id === INBOX_ID,
      total,
      section: dateSection(modified, input.now),
      last: id === INBOX_ID ? lastLines(text) : [],
      tags: mark.tags,
      archived: mark.archived,
    };
    cache?.set(id, { from, note });
    return note;
  });
  if (cache && cache.size > ids.length) {
    const keep = new Set(ids);
    for (const id of [...cache.keys()]) if (!keep.has(id)) cache.delete(id);
  }
  const knownTags = allTags(store.order.map(markOf));
  const tags = allTags(store.order.map(markOf).filter((mark) => !mark.archived));
  const tagColors: Record<string, TagColor> = {};
  for (const tag of knownTags) tagColors[tag] = tagColor(tag, store.tagColors);
  const query = (input.query ?? "").trim();
  const language = prefs.language;

  return {
    ready: store.ready,
    texts: phoneTexts(t),
    notes,
    groups: phoneGroups(store.order, store.groups, t.phone.notesCount),
    sort: input.sort,
    tags,
    knownTags,
    tagColors,
    open: store.note === null ? null : { id: store.note.id, name: input.displayName(store.note.id) },
    canUndo: input.canUndo,
    canRedo: input.canRedo,
    editing: input.editing,
    account: { ...input.account },
    keypad: { chips: ["(", ")", "%", "=", ...t.phone.keypadWords, "€", "$"], decimal: t.phone.decimal },
    formats: [...input.formats],
    error: store.error,
    askReports: !prefs.errorReportsAsked,
    settings: {
      language,
      theme: prefs.theme,
      zoom: prefs.zoom,
      decimals: prefs.decimals,
      sendErrorReports: prefs.sendErrorReports,
      reportsAvailable: true,
      version: input.version,
      options: settingsOptions(t),
    },
    search:
      query === ""
        ? null
        : {
            query,
            hits: searchNotes(store.library, ids, query).map((hit) => ({
              id: hit.id,
              name: input.displayName(hit.id),
              group: parentPath(hit.id),
              lines: hit.lines.map((line) => ({ ...line })),
            })),
          },
    trash: input.trash === null ? null : [...input.trash],
    functions: calcFunctions.map((fn) => ({
      name: fn.names[language],
      hint: `${fn.names[language]}(${fn.args[language]}) — ${fn.description[language]}`,
    })),
    colors: input.colorHex.map(([name, hex]) => ({
      name,
      label: (t.editor.colors as Record<string, string>)[name] ?? name,
      hex,
    })),
  };
}

/**
 * The JSON text of a snapshot, the same text as `JSON.stringify(state)`. The notes are most of
 * it (a thousand notes make about 250 KB) and nearly all of them are the same objects as in the
 * snapshot before (`noteCache`), so each note's text is kept with the note and only new or
 * changed notes are written again; the rest of the snapshot is written whole every time.
 */
export function phoneStateJson(state: PhoneState, written: Pick<WeakMap<PhoneNote, string>, "get" | "set">): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(state)) {
    // As JSON.stringify: a key without a value that JSON can hold is left out.
    if (value === undefined || typeof value === "function") continue;
    let text: string;
    if (key === "notes") {
      const notes = (value as PhoneNote[]).map((note) => {
        let json = written.get(note);
        if (json === undefined) {
          json = JSON.stringify(note);
          written.set(note, json);
        }
        return json;
      });
      text = `[${notes.join(",")}]`;
    } else {
      text = JSON.stringify(value);
    }
    parts.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{${parts.join(",")}}`;
}
