/**
 * Reading numbers the way people write them: a decimal comma or point, and
 * blanks, no-break spaces, points, commas or apostrophes between thousands.
 * Every number becomes the calculator's form: digits and at most one ".".
 */

// A whole expression that is one number grouped by ordinary blanks: "1 234 567,5".
const BLANK_GROUPED = /^-?\d{1,3}( \d{3})+([.,]\d+)?$/;
// A number run: starts and ends with a digit; ordinary blanks never join a run.
const NUMBER_RUN = /\d(?:[\d.,'\u00a0\u202f\u2009]*\d)?/g;
const GROUP_SPACES = /['\u00a0\u202f\u2009]/g;

function countOf(text: string, ch: string): number {
  let n = 0;
  for (let i = text.indexOf(ch); i >= 0; i = text.indexOf(ch, i + 1)) n++;
  return n;
}

/** The calculator form of one number run ("1.234,5" → "1234.5"). */
export function readNumber(run: string): string {
  const text = run.replace(GROUP_SPACES, "");
  const lastPoint = text.lastIndexOf(".");
  const lastComma = text.lastIndexOf(",");
  if (lastPoint >= 0 && lastComma >= 0) {
    const [decimal, group] = lastComma > lastPoint ? [",", "."] : [".", ","];
    return text.split(group).join("").replace(decimal, ".");
  }
  if (lastPoint < 0 && lastComma < 0) return text;
  const mark = lastPoint >= 0 ? "." : ",";
  const at = lastPoint >= 0 ? lastPoint : lastComma;
  if (countOf(text, mark) > 1) return text.split(mark).join("");
  // "1.234" is a thousand and two hundred thirty-four; "0.234" stays a fraction.
  if (mark === "." && text.length - at - 1 === 3 && text.slice(0, at) !== "0") {
    return text.slice(0, at) + text.slice(at + 1);
  }
  return text.slice(0, at) + "." + text.slice(at + 1);
}

/** The expression with every written number in calculator form. */
export function normalizeNumbers(expr: string): string {
  const trimmed = expr.trim();
  if (BLANK_GROUPED.test(trimmed)) return readNumber(trimmed.replaceAll(" ", ""));
  return expr.replace(NUMBER_RUN, readNumber);
}
