/**
 * Money as people write it: currency symbols, Russian currency words, the codes
 * that may be written in lower case, the default Spanish tax rates, and the test
 * whether a note speaks of any currency other than EUR.
 */

/** Symbol → code, in the order the rewriting applies them; money display reads it in reverse. */
export const currencySymbols: Readonly<Record<string, string>> = Object.freeze({
  "€": "EUR",
  $: "USD",
  "₽": "RUB",
  "£": "GBP",
});

/** Russian words for money, by code, in the order they are matched. */
export const currencyWords: ReadonlyArray<{ readonly code: string; readonly words: readonly string[] }> = Object.freeze(
  [
    { code: "EUR", words: ["евро"] },
    { code: "RUB", words: ["рублей", "рубля", "рубль", "руб", "руб.", "р."] },
    { code: "USD", words: ["долларов", "доллара", "доллар", "долл", "долл."] },
  ],
);

/** Codes that are understood in lower case too (100 usd). */
export const lowerCaseCodes: ReadonlySet<string> = new Set([
  "usd",
  "eur",
  "rub",
  "gbp",
  "chf",
  "jpy",
  "cny",
  "uah",
  "kzt",
  "byn",
  "pln",
  "czk",
  "sek",
  "nok",
  "dkk",
  "aed",
  "cad",
  "aud",
]);

/** Default rates in percent. */
export const taxRates: Readonly<Record<"IVA" | "IRPF", number>> = Object.freeze({ IVA: 21, IRPF: 15 });

const FOREIGN_SYMBOL = /[$₽£]/u;
const CAPITAL_CODE = /(?<!\p{L})[A-Z]{3}(?!\p{L})/gu;
const FOREIGN_WORD = /(?<!\p{L})(?:руб|долл)/u;

/**
 * What one line says toward `mentionsForeignCurrency`: "yes" or "no", or "code"
 * for a currency code with only blanks after it, which counts unless the next
 * text that is not blank, on a later line, opens a parenthesis (a function call).
 */
export type LineCurrency = "yes" | "no" | "code";

/** The line's `LineCurrency`. */
export function lineCurrency(line: string): LineCurrency {
  if (FOREIGN_SYMBOL.test(line) || FOREIGN_WORD.test(line)) return "yes";
  let atEnd = false;
  for (const m of line.matchAll(CAPITAL_CODE)) {
    if (m[0] === "EUR") continue;
    const rest = line.slice(m.index + 3);
    if (/^\s*\(/.test(rest)) continue;
    if (rest.trim() !== "") return "yes";
    atEnd = true;
  }
  return atEnd ? "code" : "no";
}

/** `mentionsForeignCurrency` of the lines joined by "\n", from each line's `LineCurrency`. */
export function linesMentionForeignCurrency(lines: readonly string[], kind: (i: number) => LineCurrency): boolean {
  for (let i = 0; i < lines.length; i++) {
    const found = kind(i);
    if (found === "yes") return true;
    if (found === "code") {
      let next = i + 1;
      while (next < lines.length && lines[next].trim() === "") next++;
      if (next === lines.length || !lines[next].trimStart().startsWith("(")) return true;
    }
  }
  return false;
}

/**
 * True when the note mentions a currency other than EUR: $, ₽ or £, any
 * standalone three-capital word other than EUR that is not a function call, or
 * a lower-case word beginning with "руб" or "долл".
 */
export function mentionsForeignCurrency(text: string): boolean {
  if (FOREIGN_SYMBOL.test(text) || FOREIGN_WORD.test(text)) return true;
  for (const m of text.matchAll(CAPITAL_CODE)) {
    if (m[0] === "EUR") continue;
    if (/^\s*\(/.test(text.slice(m.index + 3))) continue;
    return true;
  }
  return false;
}
