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
  id: NoteId;
  lines: SearchLine[];
}

/** Lines shown per note among the search results. */
export const SEARCH_LINES_PER_NOTE = 3;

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
// same, with their lower-cased forms joined by line breaks. A query (which holds
// no line break) then matches inside one line of the joined form, found by a
// plain substring search, and the line is told by its start offset.
interface NoteIndex {
  id: NoteId;
  text: string;
  /** One frozen entry per line, shared by every hit that shows the line. */
  lines: readonly SearchLine[];
  /** The lower-cased snippets joined by line breaks. */
  lower: string;
  /** Offset in `lower` where each line starts, then one past the end. */
  starts: number[];
  name: string;
}

// Searching ten thousand separate strings, or even reading ten thousand objects
// spread over the heap, costs far more than the same text in a few long strings
// and flat arrays, so the notes are also kept in runs of consecutive positions of
// the searched order. A run holds its notes' lower-cased forms joined by line
// breaks, the start of every line in that text with its shared entry, and the
// lower-cased names joined by "/" (which no name holds). A run is reused only
// while it holds the very same ids, in the same places, with the same texts;
// otherwise it is rebuilt from the kept notes.
interface NoteRun {
  ids: NoteId[];
  texts: string[];
  text: string;
  /** Offset in `text` where each note starts, then one past the end. */
  offsets: number[];
  /** Offset in `text` where each line starts, then one past the end. */
  lineStarts: number[];
  lines: SearchLine[];
  names: string;
  /** Offset in `names` where each name starts, then one past the end. */
  nameStarts: number[];
}

const RUN_LENGTH = 256;

let noteCache = new Map<NoteId, NoteIndex>();
let runs: NoteRun[] = [];
// The note `prepareSearch` is in the middle of.
let pending: NoteIndexJob | null = null;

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
  private readonly lines: SearchLine[] = [];
  private readonly lower: string[] = [];
  private at = 0;

  constructor(
    readonly id: NoteId,
    readonly text: string,
  ) {}

  /** Renders lines until `stop` says so (asked every 256 lines) or the note is done; true when done. */
  step(stop: () => boolean): boolean {
    const { text } = this;
    const breaks = LINE_BREAK;
    while (this.at <= text.length) {
      breaks.lastIndex = this.at;
      const found = breaks.exec(text);
      const end = found ? found.index : text.length;
      const line = text.slice(this.at, end);
      const entry = Object.freeze({ line: this.lines.length, text: isSkippedLine(line) ? "" : lineSnippet(line) });
      this.lines.push(entry);
      this.lower.push(entry.text.toLowerCase());
      this.at = found ? end + found[0].length : text.length + 1;
      if ((this.lines.length & 255) === 0 && stop()) return this.at > text.length;
    }
    return true;
  }

  finish(): NoteIndex {
    const { joined, starts } = joinTexts(this.lower, "\n");
    const { id, text, lines } = this;
    const made = { id, text, lines, lower: joined, starts, name: baseName(id).toLowerCase() };
    noteCache.set(id, made);
    return made;
  }
}

/** The texts joined by the separator, with the offset where each starts, then one past the end. */
function joinTexts(texts: readonly string[], separator: string): { joined: string; starts: number[] } {
  const starts: number[] = [];
  let offset = 0;
  for (const text of texts) {
    starts.push(offset);
    offset += text.length + 1;
  }
  starts.push(offset);
  return { joined: texts.join(separator), starts };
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
  const runIds = ids.slice(from, to);
  const texts = runIds.map((id) => noteValue(library, id) ?? "");
  const notes = runIds.map((id, i) => indexNote(id, texts[i]));
  const text = joinTexts(
    notes.map((note) => note.lower),
    "\n",
  );
  const lineStarts: number[] = [];
  notes.forEach((note, i) => {
    for (let line = 0; line < note.lines.length; line += 1) lineStarts.push(text.starts[i] + note.starts[line]);
  });
  lineStarts.push(text.joined.length + 1);
  const names = joinTexts(
    notes.map((note) => note.name),
    "/",
  );
  const run = {
    ids: runIds,
    texts,
    text: text.joined,
    offsets: text.starts,
    lineStarts,
    lines: notes.flatMap((note) => note.lines),
    names: names.joined,
    nameStarts: names.starts,
  };
  runs[from / RUN_LENGTH] = run;
  return run;
}

/** The index of the last start at or before the offset. */
function startAt(starts: readonly number[], offset: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

function searchRun(run: NoteRun, q: string, inLines: boolean, hits: SearchHit[]): void {
  const { ids, text, offsets, lineStarts, lines, names, nameStarts } = run;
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
  let at = inLines ? text.indexOf(q) : -1;
  while (at >= 0) {
    const n = startAt(offsets, at);
    namesBefore(n);
    // A match never spans a line break, so one at or past `end` is in a later note.
    const end = offsets[n + 1];
    const found: SearchLine[] = [];
    do {
      const line = startAt(lineStarts, at);
      found.push(lines[line]);
      at = text.indexOf(q, found.length === SEARCH_LINES_PER_NOTE ? end : lineStarts[line + 1]);
    } while (at >= 0 && at < end);
    hits.push({ id: ids[n], lines: found });
    next = n + 1;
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
  for (let from = 0; from < ids.length; from += RUN_LENGTH) searchRun(runAt(library, ids, from), q, inLines, hits);
  return hits;
}

function forgetOthers(ids: readonly NoteId[]): void {
  if (noteCache.size > 2 * ids.length + 64) {
    const keep = new Set(ids);
    noteCache = new Map([...noteCache].filter(([id]) => keep.has(id)));
  }
  runs.length = Math.ceil(ids.length / RUN_LENGTH);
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
  for (let from = 0; from < ids.length; from += RUN_LENGTH) {
    if (runIsCurrent(library, ids, from)) continue;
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
    if (stop()) return false;
  }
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
