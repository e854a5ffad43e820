/**
 * The twelve spreadsheet functions of the calculator: their names in both UI
 * languages (as data, for the functions menus and the dictionaries), the text
 * steps that bring every spelling of a call to the canonical name, and the
 * argument separator rewrite.
 */

export type Localized = { en: string; ru: string };

export type CalcFunction = {
  /** Canonical English name, upper case. */
  name: string;
  names: Localized;
  /** The argument list as menus show it, arguments separated by "; ". */
  args: Localized;
  description: Localized;
};

function entry(name: string, ru: string, args: Localized, description: Localized): CalcFunction {
  return { name, names: { en: name, ru }, args, description };
}

const VALUES: Localized = { en: "values", ru: "значения" };
const NUMBER_DIGITS: Localized = { en: "number; digits", ru: "число; знаков" };
const NUMBER: Localized = { en: "number", ru: "число" };

/** In the order of the functions menus. */
export const calcFunctions: readonly CalcFunction[] = Object.freeze([
  entry("SUM", "СУММ", VALUES, { en: "Sum", ru: "Сумма" }),
  entry("AVERAGE", "СРЗНАЧ", VALUES, { en: "Average", ru: "Среднее" }),
  entry("MIN", "МИН", VALUES, { en: "Smallest", ru: "Наименьшее" }),
  entry("MAX", "МАКС", VALUES, { en: "Largest", ru: "Наибольшее" }),
  entry("COUNT", "СЧЁТ", VALUES, { en: "How many numbers", ru: "Сколько чисел" }),
  entry("MEDIAN", "МЕДИАНА", VALUES, { en: "Middle value", ru: "Середина по порядку" }),
  entry("ROUND", "ОКРУГЛ", NUMBER_DIGITS, { en: "Round", ru: "Округлить" }),
  entry("ROUNDUP", "ОКРУГЛВВЕРХ", NUMBER_DIGITS, { en: "Round up", ru: "Округлить вверх" }),
  entry("ROUNDDOWN", "ОКРУГЛВНИЗ", NUMBER_DIGITS, { en: "Round down", ru: "Округлить вниз" }),
  entry("ABS", "ABS", NUMBER, { en: "Without the minus", ru: "Модуль: без минуса" }),
  entry("SQRT", "КОРЕНЬ", NUMBER, { en: "Square root", ru: "Квадратный корень" }),
  entry(
    "IF",
    "ЕСЛИ",
    { en: "condition; if yes; if no", ru: "условие; если да; если нет" },
    { en: "Condition", ru: "Условие" },
  ),
]);

const upperRu = (word: string) => word.toLocaleUpperCase("ru");

/** Upper-case spelling (either language or an alias) → canonical name. */
export const functionNameMap: ReadonlyMap<string, string> = (() => {
  const map = new Map<string, string>();
  for (const f of calcFunctions) {
    map.set(f.name, f.name);
    map.set(upperRu(f.names.ru), f.name);
  }
  map.set("AVG", "AVERAGE");
  map.set("MEAN", "AVERAGE");
  map.set("СЧЕТ", "COUNT");
  return map;
})();

// A run of letters that starts a word (no letter, digit or "_" before it) and is
// followed by "(" — a call, as opposed to the aggregate word "sum" standing alone.
const CALL = /(?<![\p{L}\p{N}_])(\p{L}+)\s*\(/gu;

/** Writes every call of the twelve functions, in any spelling, under its canonical name. */
export function rewriteFunctionNames(expr: string): string {
  return expr.replace(CALL, (whole, word: string) => {
    const canonical = functionNameMap.get(upperRu(word));
    return canonical === undefined ? whole : canonical + "(";
  });
}

/** True when the expression calls one of the twelve functions. */
export function hasFunctionCall(expr: string): boolean {
  for (const m of expr.matchAll(CALL)) {
    if (functionNameMap.has(upperRu(m[1]))) return true;
  }
  return false;
}

/** ";" outside double-quoted texts becomes mathjs's argument separator ",". */
export function replaceArgumentSeparators(expr: string): string {
  let out = "";
  let quoted = false;
  for (const ch of expr) {
    if (ch === '"') quoted = !quoted;
    out += ch === ";" && !quoted ? "," : ch;
  }
  return out;
}
