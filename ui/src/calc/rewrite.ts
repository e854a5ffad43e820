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
    `(?<!\\p{L})(?:${[...words]
      .sort((a, b) => b.length - a.length)
      .map(escape)
      .join("|")})(?!\\p{L})`,
    "giu",
  ),
}));

const LOWER_CODE = /(?<![\p{L}_])[a-z]{3}(?![\p{L}_])/gu;
const CONVERSION = /\s(?:в|in)\s+(?=[A-Z]{3}(?![A-Za-z0-9_]))/gu;
const PERCENT_OF = /%\s*(?:от|of)\s+/giu;

// The typographic signs and the currency words lie outside ASCII (and no ASCII
// letter folds to a Cyrillic one), so most expressions can skip looking for them.
const NON_ASCII = /[^\x00-\x7f]/;
const THREE_LOWER = /[a-z]{3}/;

/** Rewrites one expression; `currencies` are the codes the calculator knows. */
export function normalizeExpression(expr: string, currencies: ReadonlySet<string>): string {
  const nonAscii = NON_ASCII.test(expr);
  let s = nonAscii
    ? expr
        .replace(/[\u2212\u2013]/g, "-")
        .replace(/\u00d7/g, "*")
        .replace(/\u00f7/g, "/")
    : expr;
  for (const [symbol, code] of Object.entries(currencySymbols)) s = s.replaceAll(symbol, ` ${code} `);
  if (nonAscii) for (const { code, pattern } of wordPatterns) s = s.replace(pattern, code);
  if (THREE_LOWER.test(s)) {
    s = s.replace(LOWER_CODE, (word) => {
      const code = word.toUpperCase();
      return lowerCaseCodes.has(word) && currencies.has(code) ? code : word;
    });
  }
  if (s.includes("in") || s.includes("в")) s = s.replace(CONVERSION, " to ");
  if (s.includes("%")) s = s.replace(PERCENT_OF, "% * ");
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
