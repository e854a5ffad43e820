// Full-text search of the notes and the ranking of the "Go to note" dialog.
import { displayLineText } from "../../tables/plain";
import { baseName, toNfc, type NoteId } from "./ids";
import { noteValue, type NoteValues } from "./listing";

export interface SearchLine {
  /** 0-based line index. */
  readonly line: number;
  readonly text: string;
}

export interface SearchHit {
  readonly id: NoteId;
  /** The first matching lines, at most `SEARCH_LINES_PER_NOTE`. */
  readonly lines: readonly SearchLine[];
}

/** Lines shown per note among the search results. */
export const SEARCH_LINES_PER_NOTE = 3;
/** Search hits a list draws at first, and adds each time it is scrolled near its end. */
export const SEARCH_HITS_PAGE = 100;

const TABLE_ROW = /^\s*\|(.*)\|\s*$/;
const RULE_OR_DELIMITER_ROW = /^\s*\|?\s*:?-{3,}/;
const TABLE_MARKER = /^\s*<!--\s*quillet:table/;

const referenceTitle = () => "@";

/** The plain text of one line as search shows it; table rows as their cells. */
export function lineSnippet(line: string): string {
  const text = displayLineText(line, referenceTitle);
  const row = TABLE_ROW.exec(text);
  if (!row) return text.trim();
  return row[1]
    .split("|")
    .map((cell) => cell.trim())
    .filter((cell) => cell !== "")
    .join(" · ")
    .trim();
}

function isSkippedLine(line: string): boolean {
  return RULE_OR_DELIMITER_ROW.test(line) || TABLE_MARKER.test(line);
}

// Rendering every line of every note on each keystroke is far too slow for a
// large library, so each note's rendered lines are kept while its text stays the
// same: the lower-cased snippets joined by line breaks, where each line starts in
// that, and where it starts in the note's text. A query (which holds no line break)
// then matches inside one line of the lower-cased form, found by a plain substring
// search, and the line is told by its start offset; the few lines a list shows are
// rendered again from the note's text when read. Strings and typed arrays rather
// than an object per line keep the heap small, so the collector does not stall the
// window on a big library.
interface NoteIndex {
  id: NoteId;
  text: string;
  /** The lower-cased snippets joined by line breaks. */
  lower: string;
  /** Offset in `lower` where each line starts, then one past the end. */
  lowerStarts: Int32Array;
  /** Offset in `text` where each line starts. */
  textStarts: Int32Array;
  name: string;
}

// Searching ten thousand separate strings, or even reading ten thousand objects
// spread over the heap, costs far more than the same text in a few long strings
// and flat arrays, so the notes are also kept in runs of consecutive positions of
// the searched order. A run holds its notes' texts joined by line breaks, the
// start of every line in them, and the lower-cased names joined by "/" (which no
// name holds). A run is reused only while it holds the very same ids, in the same
// places, with the same texts; otherwise it is rebuilt from the kept notes.
interface NoteRun {
  ids: NoteId[];
  texts: string[];
  lower: string;
  /** Offset in `lower` where each note starts, then one past the end. */
  noteStarts: Int32Array;
  /** The run-wide index of each note's first line, then the number of lines. */
  firstLines: Int32Array;
  /** Offset in `lower` where each line starts, then one past the end. */
  lowerStarts: Int32Array;
  /** Offset in its note's text where each line starts. */
  textStarts: Int32Array;
  names: string;
  /** Offset in `names` where each name starts, then one past the end. */
  nameStarts: Int32Array;
  /** The lines rendered for hits so far, by run-wide line index: lists read the same ones on each search. */
  shown: Map<number, string>;
}

const RUN_LENGTH = 64;

let noteCache = new Map<NoteId, NoteIndex>();
let runs: NoteRun[] = [];
// The note `prepareSearch` is in the middle of.
let pending: NoteIndexJob | null = null;
// Where `prepareSearch` goes on for these arguments: the runs before `from` were
// ready, and the library held `entries` when it began.
let prepared: { library: NoteValues<string>; ids: readonly NoteId[]; from: number; entries: Entries | null } | null =
  null;

// Checking each run against the library takes a map lookup per note, which costs
// more than the search itself in a big library; while the library holds the same
// entries, in its own order, as when every run was last found current for the
// same ids, the runs are used as they are. Walking a map's entries in order is far
// cheaper than looking its notes up one by one.
interface Entries {
  keys: NoteId[];
  values: string[];
}
let checked: (Entries & { ids: NoteId[] }) | null = null;

function entriesOf(library: NoteValues<string>): Entries | null {
  if (!(library instanceof Map)) return null;
  const keys: NoteId[] = [];
  const values: string[] = [];
  library.forEach((value: string, key: NoteId) => {
    keys.push(key);
    values.push(value);
  });
  return { keys, values };
}

function holdsEntries(library: NoteValues<string>, { keys, values }: Entries): boolean {
  if (!(library instanceof Map) || library.size !== keys.length) return false;
  let i = 0;
  let same = true;
  library.forEach((value: string, key: NoteId) => {
    if (same && (keys[i] !== key || values[i] !== value)) same = false;
    i += 1;
  });
  return same;
}

function sameIds(a: readonly NoteId[], b: readonly NoteId[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Every run is current for these arguments. */
function runsAreChecked(library: NoteValues<string>, ids: readonly NoteId[]): boolean {
  return checked !== null && sameIds(checked.ids, ids) && holdsEntries(library, checked);
}

function markChecked(entries: Entries | null, ids: readonly NoteId[]): void {
  checked = entries && { ...entries, ids: [...ids] };
}

function indexNote(id: NoteId, text: string): NoteIndex {
  const cached = noteCache.get(id);
  if (cached && cached.text === text) return cached;
  const job = new NoteIndexJob(id, text);
  job.step(() => false);
  return job.finish();
}

const LINE_BREAK = /\r\n?|\n/g;

/**
 * The rendering of one note's lines, done in steps: a note of hundreds of
 * thousands of lines takes far longer than one frame to render.
 */
class NoteIndexJob {
  private readonly snippets: string[] = [];
  private readonly starts: number[] = [];
  private at = 0;

  constructor(
    readonly id: NoteId,
    readonly text: string,
  ) {}

  /** Renders lines until `stop` says so (asked every 256 lines) or the note is done; true when done. */
  step(stop: () => boolean): boolean {
    const { text, snippets } = this;
    const breaks = LINE_BREAK;
    while (this.at <= text.length) {
      breaks.lastIndex = this.at;
      const found = breaks.exec(text);
      const end = found ? found.index : text.length;
      const line = text.slice(this.at, end);
      snippets.push(isSkippedLine(line) ? "" : lineSnippet(line));
      this.starts.push(this.at);
      this.at = found ? end + found[0].length : text.length + 1;
      if ((snippets.length & 255) === 0 && stop()) return this.at > text.length;
    }
    return true;
  }

  finish(): NoteIndex {
    const { id, text, snippets } = this;
    const shown = snippets.join("\n");
    // Lower-casing looks at no context across a line break, so the joined text can
    // be lower-cased at once; only a letter whose lower case is longer (İ) shifts
    // the line starts, and then each line's own length tells them.
    const lower = shown.toLowerCase();
    const lowerStarts = startsOf(
      lower.length === shown.length ? snippets : snippets.map((snippet) => snippet.toLowerCase()),
    );
    const textStarts = Int32Array.from(this.starts);
    const made = { id, text, lower, lowerStarts, textStarts, name: baseName(id).toLowerCase() };
    noteCache.set(id, made);
    return made;
  }
}

/** Where each text starts once they are joined by one-character separators, then one past the end. */
function startsOf(texts: readonly string[]): Int32Array {
  const starts = new Int32Array(texts.length + 1);
  let offset = 0;
  for (let i = 0; i < texts.length; i++) {
    starts[i] = offset;
    offset += texts[i].length + 1;
  }
  starts[texts.length] = offset;
  return starts;
}

/** The run starting at `from` is built for these ids and texts. */
function runIsCurrent(library: NoteValues<string>, ids: readonly NoteId[], from: number): boolean {
  const to = Math.min(ids.length, from + RUN_LENGTH);
  const old = runs[from / RUN_LENGTH] as NoteRun | undefined;
  if (!old || old.ids.length !== to - from) return false;
  let i = from;
  while (i < to && old.ids[i - from] === ids[i] && old.texts[i - from] === (noteValue(library, ids[i]) ?? "")) i += 1;
  return i === to;
}

function runAt(library: NoteValues<string>, ids: readonly NoteId[], from: number): NoteRun {
  const to = Math.min(ids.length, from + RUN_LENGTH);
  if (runIsCurrent(library, ids, from)) return runs[from / RUN_LENGTH];
  prepared = null;
  checked = null;
  const runIds = ids.slice(from, to);
  const texts = runIds.map((id) => noteValue(library, id) ?? "");
  const notes = runIds.map((id, i) => indexNote(id, texts[i]));
  const lineCount = notes.reduce((sum, note) => sum + note.textStarts.length, 0);
  const noteStarts = new Int32Array(notes.length + 1);
  const firstLines = new Int32Array(notes.length + 1);
  const lowerStarts = new Int32Array(lineCount + 1);
  const textStarts = new Int32Array(lineCount);
  let lowerAt = 0;
  let line = 0;
  notes.forEach((note, i) => {
    noteStarts[i] = lowerAt;
    firstLines[i] = line;
    const lines = note.textStarts.length;
    for (let l = 0; l < lines; l++) lowerStarts[line + l] = lowerAt + note.lowerStarts[l];
    textStarts.set(note.textStarts, line);
    line += lines;
    lowerAt += note.lower.length + 1;
  });
  noteStarts[notes.length] = lowerAt;
  firstLines[notes.length] = line;
  lowerStarts[line] = lowerAt;
  const names = notes.map((note) => note.name);
  const run = {
    ids: runIds,
    texts,
    lower: notes.map((note) => note.lower).join("\n"),
    noteStarts,
    firstLines,
    lowerStarts,
    textStarts,
    names: names.join("/"),
    nameStarts: startsOf(names),
    shown: new Map<number, string>(),
  };
  runs[from / RUN_LENGTH] = run;
  // The notes' own strings become views into the run's, so the text is held once.
  notes.forEach((note, i) => (note.lower = run.lower.slice(noteStarts[i], noteStarts[i + 1] - 1)));
  return run;
}

/** The index of the last start at or before the offset, looked for in [lo, hi]. */
function startAt(starts: Int32Array, offset: number, lo = 0, hi = starts.length - 1): number {
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// A note found by its text. Its matching lines are worked out when first read: a
// query found in thousands of notes would otherwise cut out lines for every one of
// them on each keystroke, while the list shows a few dozen.
class TextHit implements SearchHit {
  readonly id: NoteId;
  readonly #run: NoteRun;
  readonly #note: number;
  /** Where the first match is in the run's lower-cased text. */
  readonly #at: number;
  readonly #query: string;
  #lines: readonly SearchLine[] | null = null;

  constructor(run: NoteRun, note: number, at: number, query: string) {
    this.id = run.ids[note];
    this.#run = run;
    this.#note = note;
    this.#at = at;
    this.#query = query;
  }

  get lines(): readonly SearchLine[] {
    this.#lines ??= matchingLines(this.#run, this.#note, this.#at, this.#query);
    return this.#lines;
  }
}

/** The line of the text that starts at `start`, without its line break. */
function lineAt(text: string, start: number): string {
  LINE_BREAK.lastIndex = start;
  const found = LINE_BREAK.exec(text);
  return text.slice(start, found ? found.index : text.length);
}

function matchingLines(run: NoteRun, note: number, first: number, q: string): SearchLine[] {
  const { texts, lower, noteStarts, firstLines, lowerStarts, textStarts, shown } = run;
  // A match never spans a line break, so one at or past `end` is in a later note.
  const end = noteStarts[note + 1];
  const firstLine = firstLines[note];
  const lastLine = firstLines[note + 1] - 1;
  const found: SearchLine[] = [];
  let at = first;
  do {
    const line = startAt(lowerStarts, at, firstLine, lastLine);
    let text = shown.get(line);
    if (text === undefined) {
      text = lineSnippet(lineAt(texts[note], textStarts[line]));
      shown.set(line, text);
    }
    found.push({ line: line - firstLine, text });
    if (found.length === SEARCH_LINES_PER_NOTE) break;
    at = lower.indexOf(q, lowerStarts[line + 1]);
  } while (at >= 0 && at < end);
  return found;
}

function searchRun(run: NoteRun, q: string, inLines: boolean, hits: SearchHit[]): void {
  const { ids, lower, noteStarts, names, nameStarts } = run;
  // The first note at or after `from` whose name holds q, or the run's length.
  const nameMatch = (from: number): number => {
    const at = from < ids.length && !q.includes("/") ? names.indexOf(q, nameStarts[from]) : -1;
    return at < 0 ? ids.length : startAt(nameStarts, at);
  };
  let named = nameMatch(0);
  let next = 0;
  const namesBefore = (n: number) => {
    for (; named < n; named = nameMatch(named + 1)) if (named >= next) hits.push({ id: ids[named], lines: [] });
  };
  let at = inLines ? lower.indexOf(q) : -1;
  while (at >= 0) {
    const n = startAt(noteStarts, at);
    namesBefore(n);
    hits.push(new TextHit(run, n, at, q));
    next = n + 1;
    at = lower.indexOf(q, noteStarts[n + 1]);
  }
  namesBefore(ids.length);
}

/**
 * The notes that contain the query in a line or in their name, in the given order,
 * each with at most three matching lines. Archived notes are searched too.
 */
export function searchNotes(library: NoteValues<string>, ids: readonly NoteId[], query: string): SearchHit[] {
  const q = toNfc(query).trim().toLowerCase();
  if (q === "") return ids.map((id) => ({ id, lines: [] }));
  forgetOthers(ids);
  // A query with a line break in it can match no single line.
  const inLines = !q.includes("\n");
  const hits: SearchHit[] = [];
  const current = runsAreChecked(library, ids);
  for (let from = 0; from < ids.length; from += RUN_LENGTH) {
    searchRun(current ? runs[from / RUN_LENGTH] : runAt(library, ids, from), q, inLines, hits);
  }
  if (!current) markChecked(entriesOf(library), ids);
  return hits;
}

function forgetOthers(ids: readonly NoteId[]): void {
  if (noteCache.size > 2 * ids.length + 64) {
    const keep = new Set(ids);
    noteCache = new Map([...noteCache].filter(([id]) => keep.has(id)));
  }
  const count = Math.ceil(ids.length / RUN_LENGTH);
  if (runs.length !== count) {
    prepared = null;
    checked = null;
  }
  runs.length = count;
}

/**
 * Prepares what `searchNotes` needs for these notes in steps, so the first search
 * is as fast as the following ones: each call works until `stop` says so (asked
 * often enough that one step stays far below a frame for notes of ordinary
 * length) and tells whether everything is ready. Call it again, with the same or
 * newer arguments, until it is; work already done for unchanged notes is kept.
 */
export function prepareSearch(library: NoteValues<string>, ids: readonly NoteId[], stop: () => boolean): boolean {
  forgetOthers(ids);
  // Runs found ready by an earlier call for the same arguments are not checked again
  // on every slice: with thousands of notes that check alone takes a good part of one.
  const state =
    prepared && prepared.library === library && prepared.ids === ids
      ? prepared
      : { library, ids, from: 0, entries: entriesOf(library) };
  for (let from = state.from; from < ids.length; from += RUN_LENGTH) {
    if (runIsCurrent(library, ids, from)) {
      // Checking a run costs a lookup per note: a library of a hundred thousand notes
      // is not checked in one slice either.
      state.from = from + RUN_LENGTH;
      prepared = state;
      if (state.from < ids.length && stop()) return false;
      continue;
    }
    const to = Math.min(ids.length, from + RUN_LENGTH);
    for (let i = from; i < to; i++) {
      const id = ids[i];
      const text = noteValue(library, id) ?? "";
      if (noteCache.get(id)?.text === text) continue;
      if (pending?.id !== id || pending.text !== text) pending = new NoteIndexJob(id, text);
      if (!pending.step(stop)) return false;
      pending.finish();
      pending = null;
      if (stop()) return false;
    }
    runAt(library, ids, from);
    state.from = from + RUN_LENGTH;
    prepared = state;
    if (stop()) return false;
  }
  state.from = ids.length;
  prepared = state;
  // Every run was found current against the entries the library held when this
  // began; if it still holds them, the first search need not check again.
  if (state.entries && holdsEntries(library, state.entries)) markChecked(state.entries, ids);
  return true;
}

/**
 * The ids whose path holds every word of the query; those whose name starts with
 * the first word come first, each part in the given order.
 */
export function rankForQuickOpen(ids: readonly NoteId[], query: string): NoteId[] {
  const words = toNfc(query).toLocaleLowerCase("ru").split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...ids];
  const first: NoteId[] = [];
  const rest: NoteId[] = [];
  for (const id of ids) {
    const path = id.toLocaleLowerCase("ru");
    if (!words.every((w) => path.includes(w))) continue;
    (baseName(path).startsWith(words[0]) ? first : rest).push(id);
  }
  return [...first, ...rest];
}
