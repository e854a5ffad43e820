// Full-text search of the notes and the ranking of the "Go to note" dialog.
import { displayLineText } from "../tables/plain";
import { baseName, toNfc, type NoteId } from "./ids";
import { noteValue, type NoteValues } from "./listing";

export interface SearchLine {
  /** 0-based line index. */
  line: number;
  text: string;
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
// large library, so the lower-cased snippets of each note are kept, joined by
// line breaks, while its text stays the same. A query (which holds no line
// break) then matches inside one line of the joined form, found by a plain
// substring search, and the line is told by its start offset.
interface NoteSnippets {
  text: string;
  snippets: string[];
  joined: string;
  /** Offset in `joined` where each line starts. */
  starts: number[];
  name: string;
}

let snippetCache = new Map<NoteId, NoteSnippets>();

function snippetsOf(id: NoteId, text: string): NoteSnippets {
  const cached = snippetCache.get(id);
  if (cached && cached.text === text) return cached;
  const snippets = text.split(/\r\n?|\n/).map((line) => (isSkippedLine(line) ? "" : lineSnippet(line)));
  const starts: number[] = [];
  let offset = 0;
  const lower = snippets.map((snippet) => {
    starts.push(offset);
    const low = snippet.toLowerCase();
    offset += low.length + 1;
    return low;
  });
  const made = { text, snippets, joined: lower.join("\n"), starts, name: baseName(id).toLowerCase() };
  snippetCache.set(id, made);
  return made;
}

function lineAt(starts: readonly number[], offset: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

function matchingLines(notes: NoteSnippets, q: string): SearchLine[] | null {
  let at = notes.joined.indexOf(q);
  if (at < 0) return null;
  const lines: SearchLine[] = [];
  for (;;) {
    const line = lineAt(notes.starts, at);
    lines.push({ line, text: notes.snippets[line] });
    if (lines.length === SEARCH_LINES_PER_NOTE || line + 1 === notes.starts.length) return lines;
    at = notes.joined.indexOf(q, notes.starts[line + 1]);
    if (at < 0) return lines;
  }
}

/**
 * The notes that contain the query in a line or in their name, in the given order,
 * each with at most three matching lines. Archived notes are searched too.
 */
export function searchNotes(library: NoteValues<string>, ids: readonly NoteId[], query: string): SearchHit[] {
  const q = toNfc(query).trim().toLowerCase();
  if (q === "") return ids.map((id) => ({ id, lines: [] }));
  if (snippetCache.size > 2 * ids.length + 64) {
    const keep = new Set(ids);
    snippetCache = new Map([...snippetCache].filter(([id]) => keep.has(id)));
  }
  // A query with a line break in it can match no single line.
  const inLines = !q.includes("\n");
  const hits: SearchHit[] = [];
  for (const id of ids) {
    const notes = snippetsOf(id, noteValue(library, id) ?? "");
    const lines = inLines ? matchingLines(notes, q) : null;
    if (lines) hits.push({ id, lines });
    else if (notes.name.includes(q)) hits.push({ id, lines: [] });
  }
  return hits;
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
