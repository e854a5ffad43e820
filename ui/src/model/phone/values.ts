/**
 * Pure pieces of the phone layout: the labels and lines the phone host shows,
 * and the checks on the values its commands carry.
 */
import { baseName, isSameOrInside, parentPath, pathPrefixes, type GroupPath, type NoteId } from "../notes/ids";
import { lineSnippet } from "../notes/search";
import { ruCollator } from "../notes/order";
import type { SortMode } from "../notes/listing";
import { decimalsOptions, themeOptions, zoomOptions, type Decimals, type Prefs } from "../settings/prefs";
import { isUiLanguage, type UiLanguage } from "../settings/language";

const DAY_MS = 86_400_000;

function localMidnight(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

type LabelKind = "time" | "day" | "year";
const labelFormats = new Map<string, Intl.DateTimeFormat>();
const labelOptions: Record<LabelKind, Intl.DateTimeFormatOptions> = {
  time: { hour: "2-digit", minute: "2-digit" },
  day: { day: "numeric", month: "short" },
  year: { day: "numeric", month: "short", year: "numeric" },
};

// Making a formatter costs far more than using one; a snapshot formats every note's time.
function labelFormat(locale: string, kind: LabelKind): Intl.DateTimeFormat {
  const key = `${locale} ${kind}`;
  let format = labelFormats.get(key);
  if (!format) labelFormats.set(key, (format = new Intl.DateTimeFormat(locale, labelOptions[kind])));
  return format;
}

/**
 * The short label of a modification time: the time of day for today, the
 * "yesterday" text, day and month within the year, else day, month and year.
 */
export function modifiedLabel(time: number, now: number, language: UiLanguage, yesterday: string): string {
  if (!time) return "";
  const locale = language === "ru" ? "ru-RU" : "en-US";
  const days = Math.round((localMidnight(now) - localMidnight(time)) / DAY_MS);
  const date = new Date(time);
  if (days === 0) return labelFormat(locale, "time").format(date);
  if (days === 1) return yesterday;
  const kind = date.getFullYear() === new Date(now).getFullYear() ? "day" : "year";
  return labelFormat(locale, kind).format(date);
}

const DELIMITER_ROW = /^\s*\|?\s*:?-{3,}/;
const TABLE_MARKER = /^\s*<!--\s*quillet:table/;

function plainLine(line: string): string {
  if (DELIMITER_ROW.test(line) || TABLE_MARKER.test(line)) return "";
  return lineSnippet(line);
}

/** The note's lines in plain form, without table delimiter rows, table markers and empty results. */
export function plainLines(text: string): string[] {
  return text
    .split(/\r\n|\r|\n/)
    .map(plainLine)
    .filter((line) => line !== "");
}

const LINE_BREAK = /\r\n|\r|\n/g;

/** The first `count` plain lines, reading only as far into the text as they need. */
function firstPlainLines(text: string, count: number): string[] {
  const lines: string[] = [];
  let start = 0;
  LINE_BREAK.lastIndex = 0;
  while (lines.length < count && start <= text.length) {
    const found = LINE_BREAK.exec(text);
    const end = found ? found.index : text.length;
    const plain = plainLine(text.slice(start, end));
    if (plain !== "") lines.push(plain);
    if (!found) break;
    start = LINE_BREAK.lastIndex;
  }
  return lines;
}

/** The first two plain lines, joined by a line break. */
export function notePreview(text: string): string {
  return firstPlainLines(text, 2).join("\n");
}

/** The last two plain lines, in text order. */
export function lastLines(text: string): string[] {
  const lines: string[] = [];
  let end = text.length;
  while (lines.length < 2 && end >= 0) {
    const start = end === 0 ? 0 : Math.max(text.lastIndexOf("\n", end - 1), text.lastIndexOf("\r", end - 1)) + 1;
    const plain = plainLine(text.slice(start, end).replace(/\r$/, ""));
    if (plain !== "") lines.unshift(plain);
    if (start === 0) break;
    end = start - 1;
  }
  return lines;
}

export interface PhoneGroup {
  path: GroupPath;
  name: string;
  parent: GroupPath | null;
  count: number;
  countLabel: string;
}

/** Every group and every prefix of a note's group, sorted, each with the notes anywhere inside it. */
export function phoneGroups(
  ids: readonly NoteId[],
  groups: readonly GroupPath[],
  countLabel: (count: number) => string,
): PhoneGroup[] {
  const paths = new Set<GroupPath>();
  const parents = [...groups, ...ids.map(parentPath).filter((g): g is GroupPath => g !== null)];
  for (const group of parents) for (const prefix of pathPrefixes(group)) paths.add(prefix);
  return [...paths].sort(ruCollator.compare).map((path) => {
    const count = ids.filter((id) => id !== path && isSameOrInside(id, path)).length;
    return { path, name: baseName(path), parent: parentPath(path), count, countLabel: countLabel(count) };
  });
}

/** The names of the style variables the phone host may set, by command field. */
export const colorVariables: Readonly<Record<string, string>> = Object.freeze({
  bg: "--bg",
  bgSoft: "--bg-soft",
  bgRaised: "--bg-raised",
  fg: "--fg",
  muted: "--muted",
  accent: "--accent",
  accentFg: "--accent-fg",
  error: "--error",
  resultsBg: "--results-bg",
  selection: "--selection",
});

const COLOR_VALUE = /^#[0-9a-fA-F]{6,8}$/;

/** A colour the phone host may set: "#" and six to eight hexadecimal digits. */
export function isColorValue(value: unknown): value is string {
  return typeof value === "string" && COLOR_VALUE.test(value);
}

/** The style variables a "colors" command sets, in field order; invalid values are left out. */
export function colorAssignments(command: Readonly<Record<string, unknown>>): [string, string][] {
  const out: [string, string][] = [];
  for (const [field, variable] of Object.entries(colorVariables)) {
    const value = command[field];
    if (isColorValue(value)) out.push([variable, value]);
  }
  return out;
}

/**
 * The preferences after a "pref" command, or null when it changes nothing
 * (unknown key, value outside the options).
 */
export function applyPref(prefs: Prefs, key: unknown, value: unknown): Prefs | null {
  const text = typeof value === "string" || typeof value === "number" ? String(value) : null;
  switch (key) {
    case "language":
      return isUiLanguage(value) ? { ...prefs, language: value } : null;
    case "theme": {
      const theme = themeOptions.find((t) => t === value);
      return theme === undefined ? null : { ...prefs, theme };
    }
    case "zoom": {
      const zoom = zoomOptions.find((z) => String(z) === text);
      return zoom === undefined ? null : { ...prefs, zoom };
    }
    case "decimals": {
      if (value === "auto") return { ...prefs, decimals: null };
      const decimals = decimalsOptions.find((d): d is Exclude<Decimals, null> => d !== null && String(d) === text);
      return decimals === undefined ? null : { ...prefs, decimals };
    }
    case "sendErrorReports":
      return { ...prefs, sendErrorReports: value === true, errorReportsAsked: true };
    default:
      return null;
  }
}

const VOICE_FILE = /^[A-Za-z0-9_.-]+\.(wav|m4a)$/;

/** A recording's file name: ASCII letters, digits, "_", "." and "-", ending in ".wav" or ".m4a". */
export function isVoiceFileName(value: unknown): value is string {
  return typeof value === "string" && VOICE_FILE.test(value);
}

/** The sort a "sort" command asks for; anything unknown is "manual". */
export function phoneSort(value: unknown): SortMode {
  return value === "name" || value === "modified" ? value : "manual";
}

/** A command field that should be text: anything else counts as "". */
export function textField(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** A command's `group`: non-empty text, else the top level. */
export function groupField(value: unknown): GroupPath | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** The table size of a "format" command: 3 when missing, zero or not a number. */
export function tableSize(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 1 ? Math.floor(value) : 3;
}
