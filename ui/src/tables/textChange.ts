/**
 * The smallest replacement that turns a table's old text into its new one:
 * everything between their common start and their common end. Both ends stop
 * on code-point boundaries, because the note's shared text stores what it is
 * given: replacing one half of a surrogate pair would put a broken character
 * into it (and into every peer) before anything could mend it.
 */

export interface TextChange {
  /** Offsets into the old text, UTF-16 code units. */
  readonly from: number;
  readonly to: number;
  readonly insert: string;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** Whether `at` falls between the two halves of a surrogate pair of `text`. */
function splitsPair(text: string, at: number): boolean {
  return at > 0 && at < text.length && isHighSurrogate(text.charCodeAt(at - 1)) && isLowSurrogate(text.charCodeAt(at));
}

/** The change from `old` to `next`, or null when they are equal. */
export function tableTextChange(old: string, next: string): TextChange | null {
  if (old === next) return null;
  const limit = Math.min(old.length, next.length);
  let prefix = 0;
  while (prefix < limit && old.charCodeAt(prefix) === next.charCodeAt(prefix)) prefix++;
  if (splitsPair(old, prefix) || splitsPair(next, prefix)) prefix--;
  let suffix = 0;
  while (
    suffix < limit - prefix &&
    old.charCodeAt(old.length - 1 - suffix) === next.charCodeAt(next.length - 1 - suffix)
  ) {
    suffix++;
  }
  if (splitsPair(old, old.length - suffix) || splitsPair(next, next.length - suffix)) suffix--;
  return { from: prefix, to: old.length - suffix, insert: next.slice(prefix, next.length - suffix) };
}
