// Note marks: tags with their colours and the archived flag, kept in "meta.json"
// of the hidden data folder by document id.
import { cutCodePoints, toNfc } from "./ids";
import { ruCollator } from "./order";

export interface NoteMark {
  readonly tags: readonly string[];
  readonly archived: boolean;
}

export const emptyMark: NoteMark = Object.freeze({ tags: Object.freeze([]) as readonly string[], archived: false });

export const tagColorNames = ["blue", "green", "orange", "purple", "red", "yellow", "gray"] as const;
export type TagColor = (typeof tagColorNames)[number];
/** Automatic colours leave out gray. */
const autoColors: readonly TagColor[] = tagColorNames.slice(0, 6);

export type TagColors = Readonly<Record<string, TagColor>>;

export interface NoteMarksFile {
  v: 2;
  /** Document id → mark; notes with an empty mark have no entry. */
  notes: Readonly<Record<string, NoteMark>>;
  /** Colours the user chose. */
  colors: TagColors;
}

/** Names of the statuses of the version-1 file (the dictionary's `noteStatus.names`). */
export type StatusNames = Readonly<Record<string, string>>;

export const TAG_MAX = 40;

// Records keyed by document ids and tags have no prototype, so a tag typed as
// "constructor" or "__proto__" is an ordinary key.
function record<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

function own<T>(obj: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(obj, key) ? obj[key] : undefined;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function emptyMarksFile(): NoteMarksFile {
  return { v: 2, notes: record(), colors: record() };
}

export function normalizeTag(text: string): string | null {
  const tag = toNfc(text).trim().replace(/^#+/, "").replace(/\s+/g, " ").trim().toLocaleLowerCase("ru");
  const cut = cutCodePoints(tag, TAG_MAX).trim();
  return cut === "" ? null : cut;
}

export function normalizeTags(values: readonly unknown[]): string[] {
  const tags = new Set<string>();
  for (const value of values) {
    if (typeof value !== "string") continue;
    const tag = normalizeTag(value);
    if (tag !== null) tags.add(tag);
  }
  return [...tags];
}

export function readMark(value: unknown): NoteMark {
  const obj = isObject(value) ? value : {};
  const tags = Array.isArray(obj.tags) ? normalizeTags(obj.tags) : [];
  const archived = obj.archived === true;
  return tags.length === 0 && !archived ? emptyMark : { tags, archived };
}

function isEmptyMark(mark: NoteMark): boolean {
  return !mark.archived && mark.tags.length === 0;
}

export function sameMark(a: NoteMark, b: NoteMark): boolean {
  return a.archived === b.archived && a.tags.length === b.tags.length && a.tags.every((tag, i) => tag === b.tags[i]);
}

export function markOf(file: NoteMarksFile, id: string): NoteMark {
  return own(file.notes, id) ?? emptyMark;
}

export function withNoteMark(file: NoteMarksFile, id: string, mark: NoteMark): NoteMarksFile {
  const next: NoteMark = { tags: normalizeTags(mark.tags), archived: mark.archived };
  const notes = Object.assign(record<NoteMark>(), file.notes);
  if (isEmptyMark(next)) delete notes[id];
  else notes[id] = next;
  return { ...file, v: 2, notes };
}

export function withTagColor(file: NoteMarksFile, tag: string, color: TagColor | null | undefined): NoteMarksFile {
  const colors = Object.assign(record<TagColor>(), file.colors);
  if (color) colors[tag] = color;
  else delete colors[tag];
  return { ...file, colors };
}

function isTagColor(value: unknown): value is TagColor {
  return typeof value === "string" && (tagColorNames as readonly string[]).includes(value);
}

export function readTagColors(value: unknown): Record<string, TagColor> {
  const colors = record<TagColor>();
  if (!isObject(value)) return colors;
  for (const [key, color] of Object.entries(value)) {
    const tag = normalizeTag(key);
    if (tag !== null && isTagColor(color)) colors[tag] = color;
  }
  return colors;
}

function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The marks file from its text; anything unreadable gives the empty file. */
export function readMarksFile(text: string | null, statusNames: StatusNames): NoteMarksFile {
  const data = parseJson(text);
  if (!isObject(data)) return emptyMarksFile();
  if (data.v === 2 && isObject(data.notes)) {
    const notes = record<NoteMark>();
    for (const [id, value] of Object.entries(data.notes)) {
      const mark = readMark(value);
      if (!isEmptyMark(mark)) notes[id] = mark;
    }
    return { v: 2, notes, colors: readTagColors(data.colors) };
  }
  if (data.v === 1 && isObject(data.status)) {
    // Version 1 kept one status per note; each becomes a tag named after it.
    const notes = record<NoteMark>();
    for (const [id, status] of Object.entries(data.status)) {
      if (typeof status !== "string") continue;
      const name = own(statusNames, status);
      const tag = typeof name === "string" ? normalizeTag(name) : null;
      if (tag !== null) notes[id] = { tags: [tag], archived: false };
    }
    return { v: 2, notes, colors: record() };
  }
  return emptyMarksFile();
}

/** The tag's chosen colour, else a stable automatic one (never gray). */
export function tagColor(tag: string, colors: TagColors): TagColor {
  const chosen = own(colors, tag);
  if (chosen) return chosen;
  let h = 0;
  for (const ch of tag) h = (Math.imul(h, 31) + ch.codePointAt(0)!) >>> 0;
  return autoColors[h % autoColors.length];
}

/** Every tag of the marks once, sorted by name. */
export function allTags(
  marks: Iterable<NoteMark> | Readonly<Record<string, NoteMark>> | ReadonlyMap<string, NoteMark>,
): string[] {
  const list: Iterable<NoteMark> =
    marks instanceof Map
      ? marks.values()
      : Symbol.iterator in marks
        ? (marks as Iterable<NoteMark>)
        : Object.values(marks as Record<string, NoteMark>);
  const tags = new Set<string>();
  for (const mark of list) for (const tag of mark.tags) tags.add(tag);
  return [...tags].sort(ruCollator.compare);
}
