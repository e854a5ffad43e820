/**
 * Everyday notation → calculator syntax: typographic operators, currency
 * symbols, words and lower-case codes, "в"/"in" before a code, "% of", and the
 * Spanish taxes on a base amount.
 */
import { currencySymbols, currencyWords, lowerCaseCodes, taxRates } from "./currency";

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// Longer forms first, so that "руб." wins over "руб" and "100руб." leaves no
// stray point behind.
const wordPatterns = currencyWords.map(({ code, words }) => ({
  code,
  pattern: new RegExp(
    `(?<!\\p{L})(?:${[...words].sort((a, b) => b.length - a.length).map(escape).join("|")})(?!\\p{L})`,
    "giu",
  ),
}));

const LOWER_CODE = /(?<![\p{L}_])[a-z]{3}(?![\p{L}_])/gu;
const CONVERSION = /\s(?:в|in)\s+(?=[A-Z]{3}(?![A-Za-z0-9_]))/gu;
const PERCENT_OF = /%\s*(?:от|of)\s+/giu;

/** Rewrites one expression; `currencies` are the codes the calculator knows. */
export function normalizeExpression(expr: string, currencies: ReadonlySet<string>): string {
  let s = expr.replace(/[\u2212\u2013]/g, "-").replace(/\u00d7/g, "*").replace(/\u00f7/g, "/");
  for (const [symbol, code] of Object.entries(currencySymbols)) s = s.replaceAll(symbol, ` ${code} `);
  for (const { code, pattern } of wordPatterns) s = s.replace(pattern, code);
  s = s.replace(LOWER_CODE, (word) => {
    const code = word.toUpperCase();
    return lowerCaseCodes.has(word) && currencies.has(code) ? code : word;
  });
  s = s.replace(CONVERSION, " to ");
  s = s.replace(PERCENT_OF, "% * ");
  return rewriteTaxes(s);
}

const TAX = "(IVA|IRPF)(?![\\p{L}\\p{N}_])";
const FIRST_TAX = new RegExp(`[+-](?=\\s*${TAX})`, "iu");
const TAX_TERM = new RegExp(`^\\s*([+-])\\s*${TAX}(?:\\s*(\\d+(?:\\.\\d+)?)\\s*%)?`, "iu");

/**
 * "base + IVA - IRPF 7%" → "(base) * 114 / 100". The taxes must close the
 * expression; anything else after them leaves the whole text as it was.
 */
export function rewriteTaxes(expr: string): string {
  const first = FIRST_TAX.exec(expr);
  if (first === null) return expr;
  const base = expr.slice(0, first.index).trim();
  if (base === "") return expr;
  let tail = expr.slice(first.index);
  let factor = 100;
  while (tail.trimStart() !== "") {
    const term = TAX_TERM.exec(tail);
    if (term === null) return expr;
    const [whole, sign, tax, rate] = term;
    const percent = rate === undefined ? taxRates[tax.toUpperCase() as keyof typeof taxRates] : Number(rate);
    factor += sign === "+" ? percent : -percent;
    tail = tail.slice(whole.length);
  }
  return `(${base}) * ${plainDecimal(factor)} / 100`;
}

/**
 * The factor as number reading will take it back: a point followed by exactly
 * three digits would be read as a thousands separator (110.125 → 110125), so
 * such a factor gets a fourth decimal.
 */
function plainDecimal(x: number): string {
  const s = String(x);
  return /\.\d{3}$/.test(s) ? s + "0" : s;
}
