/**
 * Calendar dates in expressions: "today + 90 days", "04.10.2026 - 12.03.2026",
 * "дней между 01.01.2026 и 01.03.2026", and a date line moved by a period.
 *
 * A date is 00:00 UTC of a calendar day and all arithmetic and display use its
 * UTC fields, so no time zone or daylight-saving change can move it.
 */
import { russianPlural } from "./plural";

export type DateExpressionResult =
  { kind: "date"; value: Date } | { kind: "days"; value: number } | { kind: "invalid" };

const DAY_MS = 86_400_000;
const WEEKDAYS = ["вс", "пн", "вт", "ср", "чт", "пт", "сб"];

/** 00:00 UTC of the local calendar date of a time. */
export function localDateUtc(time: Date | number): Date {
  const t = new Date(time);
  return new Date(Date.UTC(t.getFullYear(), t.getMonth(), t.getDate()));
}

/** A whole relative date word; lets an expression without digits reach the calculator. */
export const relativeDateWords = /(?<!\p{L})(?:сегодня|завтра|вчера|today|tomorrow|yesterday)(?!\p{L})/iu;

const RELATIVE = "сегодня|завтра|вчера|today|tomorrow|yesterday";
const DAY_MONTH = "\\d{1,2}\\.\\d{1,2}(?:\\.\\d{2,4})?";
const ISO = "\\d{4}-\\d{2}-\\d{2}";
const REF = "ref_[a-z_]+";
const OPERAND = `(?:${RELATIVE}|${ISO}|${DAY_MONTH}|${REF})`;
// Longest first, so that "days" is not read as "d" followed by a stray "ays".
const UNIT = [
  "дней",
  "дня",
  "день",
  "д",
  "days",
  "day",
  "d",
  "неделя",
  "недели",
  "неделю",
  "неделе",
  "недель",
  "нед",
  "weeks",
  "week",
  "w",
  "месяцев",
  "месяца",
  "месяц",
  "мес",
  "months",
  "month",
  "m",
  "года",
  "год",
  "лет",
  "г",
  "years",
  "year",
  "y",
]
  .sort((a, b) => b.length - a.length)
  .join("|");
const STEP = `\\s*([+-])\\s*(\\d+)\\s*(${UNIT})\\.?`;

const FULL_LITERAL = /(?<![\d.,-])(?:\d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})|\d{4}-\d{2}-\d{2})(?![\d.,-])/g;
const DAYS_BETWEEN = new RegExp(
  `^(?:дней|days)\\s+(?:между|с|от|between|from)\\s+(${OPERAND})\\s+(?:и|по|до|and|to)\\s+(${OPERAND})$`,
  "iu",
);
const DIFFERENCE = new RegExp(`^(${OPERAND})\\s*-\\s*(${OPERAND})$`, "iu");
const STEPS = new RegExp(`^(${OPERAND})((?:${STEP})+)$`, "iu");
const ONE_STEP = new RegExp(STEP, "giu");
const BARE = new RegExp(`^${OPERAND}$`, "iu");

/** The day, or null when it does not exist (31.02, day 0, month 13, out of range). */
function makeDate(year: number, month: number, day: number): Date | null {
  const d = new Date(0);
  // setUTCFullYear, unlike Date.UTC, does not turn the years 0–99 into 1900–1999.
  d.setUTCFullYear(year, month - 1, day);
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return null;
  return d;
}

const isDate = (v: unknown): v is Date => v instanceof Date && !Number.isNaN(v.getTime());

type Operand = { date: Date; yearless: boolean } | null;

/** Relative words and their offsets from today, in days. */
const RELATIVE_OFFSETS = new Map([
  ["сегодня", 0],
  ["today", 0],
  ["завтра", 1],
  ["tomorrow", 1],
  ["вчера", -1],
  ["yesterday", -1],
]);

function resolve(text: string, today: Date, scope: Record<string, unknown>): Operand {
  const word = text.toLowerCase();
  const offset = RELATIVE_OFFSETS.get(word);
  if (offset !== undefined) return { date: new Date(today.getTime() + offset * DAY_MS), yearless: false };
  if (word.startsWith("ref_")) {
    const value = scope[word];
    return isDate(value) ? { date: value, yearless: false } : null;
  }
  const iso = /^(\d{4})-(\d{2})-(\d{2})$/.exec(word);
  if (iso) return wrap(makeDate(+iso[1], +iso[2], +iso[3]), false);
  const [d, m, y] = word.split(".");
  if (y === undefined) return wrap(makeDate(today.getUTCFullYear(), +m, +d), true);
  const year = +y < 100 ? 2000 + +y : +y;
  return wrap(makeDate(year, +m, +d), false);
}

const wrap = (date: Date | null, yearless: boolean): Operand => (date ? { date, yearless } : null);

const dayDifference = (from: Date, to: Date) => Math.round((to.getTime() - from.getTime()) / DAY_MS);

function daysInMonth(year: number, monthIndex: number): number {
  const d = new Date(0);
  d.setUTCFullYear(year, monthIndex + 1, 0);
  return d.getUTCDate();
}

/** k months later; the day is clipped to the target month's last day (31.01 + 1 month = 28.02). */
export function addMonths(date: Date, k: number): Date {
  const total = date.getUTCMonth() + k;
  const year = date.getUTCFullYear() + Math.floor(total / 12);
  const month = ((total % 12) + 12) % 12;
  const d = new Date(0);
  d.setUTCFullYear(year, month, Math.min(date.getUTCDate(), daysInMonth(year, month)));
  return d;
}

function applyStep(date: Date, sign: string, count: string, unit: string): Date {
  const n = (sign === "-" ? -1 : 1) * Number(count);
  const u = unit.toLowerCase();
  if (u.startsWith("нед") || u.startsWith("w")) return new Date(date.getTime() + 7 * n * DAY_MS);
  if (u.startsWith("мес") || u.startsWith("m")) return addMonths(date, n);
  if (u.startsWith("год") || u.startsWith("лет") || u.startsWith("г") || u.startsWith("y")) {
    return addMonths(date, 12 * n);
  }
  return new Date(date.getTime() + n * DAY_MS);
}

const ANY_FULL_LITERAL = new RegExp(FULL_LITERAL.source);

/**
 * False when `parseDateExpression` gives null for the expression whatever the day
 * and the scope: none of its patterns fits the text.
 */
export function mayBeDateExpression(expr: string): boolean {
  const text = expr.trim();
  return (
    ANY_FULL_LITERAL.test(text) ||
    DAYS_BETWEEN.test(text) ||
    DIFFERENCE.test(text) ||
    STEPS.test(text) ||
    BARE.test(text)
  );
}

/**
 * Reads an expression as a date expression. `today` is a UTC midnight; `scope`
 * holds the values of referenced lines (a `ref_` name may stand for a date).
 * Returns null when the expression is no date expression.
 */
export function parseDateExpression(
  expr: string,
  today: Date,
  scope: Record<string, unknown> = {},
): DateExpressionResult | null {
  const text = expr.trim();
  for (const m of text.matchAll(FULL_LITERAL)) {
    if (resolve(m[0], today, {}) === null) return { kind: "invalid" };
  }

  const between = DAYS_BETWEEN.exec(text);
  if (between) {
    const a = resolve(between[1], today, scope);
    const b = resolve(between[2], today, scope);
    return a && b ? { kind: "days", value: Math.abs(dayDifference(a.date, b.date)) } : null;
  }

  const difference = DIFFERENCE.exec(text);
  if (difference) {
    const a = resolve(difference[1], today, scope);
    const b = resolve(difference[2], today, scope);
    if (!a || !b || (a.yearless && b.yearless)) return null;
    return { kind: "days", value: dayDifference(b.date, a.date) };
  }

  const steps = STEPS.exec(text);
  if (steps) {
    const a = resolve(steps[1], today, scope);
    if (!a) return null;
    let date = a.date;
    for (const [, sign, count, unit] of steps[2].matchAll(ONE_STEP)) date = applyStep(date, sign, count, unit);
    // A period so long that it leaves the calendar's range is no date.
    return isDate(date) ? { kind: "date", value: date } : null;
  }

  if (BARE.test(text)) {
    const a = resolve(text, today, scope);
    return a && !a.yearless ? { kind: "date", value: a.date } : null;
  }
  return null;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "15.03.2026, вс"; the copy text of a date is its first 10 characters. */
export function formatDate(date: Date): string {
  return `${two(date.getUTCDate())}.${two(date.getUTCMonth() + 1)}.${date.getUTCFullYear()}, ${WEEKDAYS[date.getUTCDay()]}`;
}

/** "1 день", "3 дня", "206 дней", "-21 день". */
export function formatDayCount(n: number): string {
  return `${n} ${russianPlural(n, "день", "дня", "дней")}`;
}
