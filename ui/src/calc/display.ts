/**
 * How a computed value is shown beside its line and what goes to the
 * clipboard. One number style whatever the UI language: the Russian one
 * (decimal comma, thousands grouped by no-break spaces), never exponents.
 */
import type { Unit } from "mathjs";
import { BoundedCache } from "./boundedCache";
import type { CalcContext } from "./calculator";
import { formatDate } from "./dates";
import type { DisplayValue, RawValue } from "./types";

const LOCALE = "ru-RU";
const AUTO_DECIMALS = 6;
const SIGNIFICANT_DIGITS = 12;

/** Money shows these symbols after the amount; other currencies show their code. */
const currencyDisplaySymbols: ReadonlyMap<string, string> = new Map([
  ["EUR", "€"],
  ["USD", "$"],
  ["RUB", "₽"],
  ["GBP", "£"],
]);

// The formats are made on first use: making one loads the locale's data, which is slow enough to
// delay the page's start when done as the module loads.
let automaticFormat: Intl.NumberFormat | null = null;
const automatic = () => (automaticFormat ??= new Intl.NumberFormat(LOCALE, { maximumFractionDigits: AUTO_DECIMALS }));
const fixedFormats = new Map<number, Intl.NumberFormat>();

function fixed(decimals: number): Intl.NumberFormat {
  let format = fixedFormats.get(decimals);
  if (!format) {
    format = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
    fixedFormats.set(decimals, format);
  }
  return format;
}

/** The number rounded to 12 significant digits, half away from zero on the double's exact value. */
export function roundSignificant(x: number): number {
  // Whole numbers of up to 12 digits are their own rounding; most values are such.
  if (Number.isInteger(x) && Math.abs(x) < 1e12) return x;
  return Number.isFinite(x) ? Number(x.toPrecision(SIGNIFICANT_DIGITS)) : x;
}

/**
 * A zero without its sign. Doubles keep one (-5 * 0, ceil(-0.5), -0.001 rounded to two
 * decimals), the number format shows it as "-0" while the copy text is "0", and no one
 * means a negative zero. A small negative number that merely shows as zero keeps its minus.
 */
const unsignedZero = (n: number) => (n === 0 ? 0 : n);

function roundTo(x: number, decimals: number | null): number {
  const n = roundSignificant(x);
  // toFixed judges the exact double and rounds ties away from zero; past 1e21 it
  // answers in exponent form, which reads back just as well (no fraction is left there).
  return unsignedZero(
    decimals === null || Number.isInteger(n) || !Number.isFinite(n) ? n : Number(n.toFixed(decimals)),
  );
}

function formatRounded(n: number, decimals: number | null): string {
  if (decimals === null || Number.isInteger(n)) return automatic().format(n);
  return fixed(decimals).format(n);
}

const copyRounded = (n: number) => String(n).replace(".", ",");

/** The display text of a number: automatic (up to 6 decimals) or, for a fraction, exactly `decimals`. */
export function formatNumber(x: number, decimals: number | null): string {
  return formatRounded(roundTo(x, decimals), decimals);
}

/** The display text of an amount of money: whole amounts bare, others with 2 decimals. */
export function formatMoneyAmount(x: number): string {
  const t = unsignedZero(roundSignificant(x));
  return Number.isInteger(t) ? automatic().format(t) : fixed(2).format(t);
}

/** The clipboard text of a number: shortest exact digits, decimal comma, no grouping. */
export function copyNumberText(x: number, decimals: number | null): string {
  return copyRounded(roundTo(x, decimals));
}

// The number formatter is the slowest step of showing a value, and notes and
// tables show the same numbers on every evaluation: room for all the values of a
// large note and a full table. Zero is left out: the Map does not tell 0 from -0.
const SHOWN_NUMBER_LIMIT = 20_000;
const shownNumbers = new Map<number | null, BoundedCache<number, DisplayValue>>();

function formatPlainNumber(x: number, decimals: number | null): DisplayValue | null {
  if (!Number.isFinite(x)) return null;
  if (x === 0) return formatPlainNumberUncached(x, decimals);
  let known = shownNumbers.get(decimals);
  if (known === undefined) {
    known = new BoundedCache(SHOWN_NUMBER_LIMIT);
    shownNumbers.set(decimals, known);
  }
  let shown = known.get(x);
  if (shown === undefined) {
    shown = Object.freeze(formatPlainNumberUncached(x, decimals));
    known.set(x, shown);
  }
  return shown;
}

function formatPlainNumberUncached(x: number, decimals: number | null): DisplayValue {
  const n = roundTo(x, decimals);
  return { value: formatRounded(n, decimals), copy: copyRounded(n) };
}

// Converting to a unit given by name reads the name anew each time; converting to
// the parsed unit is the same (`to` works on a copy of it), so the parsed units
// are kept per calculator instance, whose units never change.
const UNIT_LIMIT = 1000;
const parsedUnits = new WeakMap<CalcContext["math"], BoundedCache<string, Unit>>();

function valuelessUnit(math: CalcContext["math"], name: string): Unit {
  let known = parsedUnits.get(math);
  if (known === undefined) {
    known = new BoundedCache(UNIT_LIMIT);
    parsedUnits.set(math, known);
  }
  let unit = known.get(name);
  if (unit === undefined) {
    unit = math.Unit.parse(name);
    known.set(name, unit);
  }
  return unit;
}

/** What a raw value shows and copies, or null when it cannot be shown. */
export function formatValue(calc: CalcContext, v: RawValue): DisplayValue | null {
  const k = calc.decimals ?? null;
  const math = calc.math;
  try {
    if (typeof v === "number") return formatPlainNumber(v, k);
    if (math.isUnit(v)) {
      const unit = v.formatUnits();
      // (An empty unit text converts nothing.)
      const n = unit === "" ? v.toNumber() : v.to(valuelessUnit(math, unit)).toNumber();
      // An infinite amount ("1 km / 0") cannot be shown any more than an infinite number.
      if (typeof n !== "number" || !Number.isFinite(n)) return null;
      if (calc.currencies.has(unit)) {
        const symbol = currencyDisplaySymbols.get(unit) ?? unit;
        return { value: formatMoneyAmount(n) + " " + symbol, copy: copyNumberText(n, null) };
      }
      const shown = formatPlainNumber(n, k)!;
      return { value: shown.value + " " + unit, copy: shown.copy };
    }
    if (v instanceof Date) {
      if (Number.isNaN(v.getTime())) return null;
      const text = formatDate(v);
      return { value: text, copy: text.slice(0, 10) };
    }
    if (typeof v === "string") return { value: v, copy: v };
    if (math.isBigNumber(v) || math.isFraction(v)) return formatPlainNumber(math.number(v) as number, k);
  } catch {
    // A value mathjs cannot take apart is a value that cannot be shown.
  }
  return null;
}
