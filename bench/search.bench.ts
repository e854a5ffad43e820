// Search speed of the notes library: 10,000 notes of about 2 KB, a 3-letter query.
// Target: a search takes under 16 ms (one frame) once the notes' snippets are
// rendered, as they are after the background preparation. A search is timed as the
// notes list makes it: the hits, and the matching lines of the first page it draws.
// The notes are made of a few thousand made-up Latin and Cyrillic words with
// calculation lines, references and table rows among them. The first (cold) search,
// which renders every line, and a worst case where every note matches are reported
// beside the target.
import { SEARCH_HITS_PAGE, prepareSearch, searchNotes } from "../ui/src/model/notes/search";

const NOTES = 10_000;
const NOTE_BYTES = 2048;
const TARGET_MS = 16;
const RUNS = 30;

let seed = 12345;
function random(n: number): number {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return (seed >>> 8) % n;
}

const latin = ["ba", "ko", "mi", "ra", "te", "lo", "su", "ne", "vi", "da", "pe", "gu", "sha", "tor", "lin"];
const cyrillic = ["ма", "ко", "ри", "та", "ло", "су", "не", "ви", "да", "пе", "гу", "ша", "тор", "лин", "жа"];
function word(syllables: string[]): string {
  return Array.from({ length: 2 + random(3) }, () => syllables[random(syllables.length)]).join("");
}
const vocabulary = [
  ...Array.from({ length: 2000 }, () => word(latin)),
  ...Array.from({ length: 2000 }, () => word(cyrillic)),
];
const extras = ["= 15 * 2", "{@3}", "**итого**", "| a | 12 |", "- [ ] ", "## ", "20%", "€"];

function note(common: string | null): string {
  const lines: string[] = [];
  let size = 0;
  while (size < NOTE_BYTES) {
    const parts = Array.from({ length: 3 + random(8) }, () =>
      random(10) === 0 ? extras[random(extras.length)] : vocabulary[random(vocabulary.length)],
    );
    if (common) parts.push(common);
    const line = parts.join(" ");
    lines.push(line);
    size += new TextEncoder().encode(line).length + 1;
  }
  return lines.join("\n");
}

function library(common: string | null): Map<string, string> {
  const notes = new Map<string, string>();
  for (let i = 0; i < NOTES; i += 1) notes.set(`Group ${i % 40}/Note ${i}`, note(common));
  return notes;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** A search as the notes list makes it: the hits, and the lines of those it draws first. */
function search(library: Map<string, string>, ids: string[], query: string): number {
  const hits = searchNotes(library, ids, query);
  for (const hit of hits.slice(0, SEARCH_HITS_PAGE)) void hit.lines.length;
  return hits.length;
}

function measure(notes: Map<string, string>, query: string): { ms: number; hits: number } {
  const ids = [...notes.keys()];
  let hits = 0;
  const runs = Array.from({ length: RUNS }, () => {
    const start = performance.now();
    hits = search(notes, ids, query);
    return performance.now() - start;
  });
  return { ms: median(runs), hits };
}

const notes = library(null);
const ids = [...notes.keys()];
// A fresh copy of every text for the preparation below, so nothing prepared for `notes`
// is reused. Made here, before the cold search, so that the collector moves these
// 10,000 new texts during that search and not in the first slice of the preparation
// (the app's texts are long settled when its preparation begins).
const fresh = new Map([...library(null)].map(([id, text]) => [id, (" " + text).slice(1)]));
const freshIds = [...fresh.keys()];
const coldStart = performance.now();
search(notes, ids, "kor");
const report = [
  `cold search without preparation (renders every line): ${(performance.now() - coldStart).toFixed(1)} ms`,
];

// As the notes window does after its scan: the preparation in slices of 8 ms, then the
// first search.
let longestSlice = 0;
let slices = 0;
for (let done = false; !done; slices += 1) {
  const start = performance.now();
  done = prepareSearch(fresh, freshIds, () => performance.now() - start >= 8);
  longestSlice = Math.max(longestSlice, performance.now() - start);
}
const firstStart = performance.now();
search(fresh, freshIds, "kor");
const first = performance.now() - firstStart;
let ok = longestSlice <= TARGET_MS && first < TARGET_MS;
report.push(
  `background preparation: ${slices} slices, the longest ${longestSlice.toFixed(1)} ms (target ≤ ${TARGET_MS} ms)`,
  `first search after the preparation: ${first.toFixed(2)} ms (target < ${TARGET_MS} ms)`,
);
for (const query of ["kor", "тор", "xyz"]) {
  const { ms, hits } = measure(notes, query);
  ok &&= ms < TARGET_MS;
  report.push(`query "${query}" (${hits} notes found): median ${ms.toFixed(2)} ms (target < ${TARGET_MS} ms)`);
}
const everywhere = library("milk");
search(everywhere, [...everywhere.keys()], "mil");
const worst = measure(everywhere, "mil");
report.push(`worst case, every note matches "mil" (${worst.hits} notes): median ${worst.ms.toFixed(2)} ms (no target)`);

console.log(
  `search of ${NOTES} notes of ${NOTE_BYTES} bytes, ${RUNS} runs each\n${report.join("\n")}\n${ok ? "PASS" : "FAIL"}`,
);
if (!ok) process.exitCode = 1;
