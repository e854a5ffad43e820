/**
 * Re-parsing a long note's Markdown after a keystroke. The parser re-uses the parts of the
 * old tree that the edit left alone, but within one re-usable range it takes a ready-made
 * group of blocks only when the group is at most a quarter as long as the text above the
 * range's start. From the top of the note (a start of 0) it therefore took every block above
 * the edit one by one, and built the note's top node from all of them again on every
 * keystroke: the longer the note, the longer each keystroke. Cut into ranges that end at
 * 32 KB, 64 KB, 128 KB and so on, each range past the first starts far enough down to be
 * taken in a few groups, so that part of the work stops growing with the note (a note
 * shorter than the first cut is parsed as before). The tree holds the same nodes either way;
 * only the grouping that keeps it balanced differs.
 */
import { Language, LanguageSupport } from "@codemirror/language";
import { Parser, TreeFragment, type Input, type PartialParse } from "@lezer/common";

/** Where the first cut falls; each later one lies twice as far down. */
const FIRST_CUT = 32_768;

/** The fragments cut at FIRST_CUT, twice that, four times that ...; the same array when none is cut. */
export function cutFragments(fragments: readonly TreeFragment[]): readonly TreeFragment[] {
  let out: TreeFragment[] | null = null;
  fragments.forEach((fragment, i) => {
    let boundary = FIRST_CUT;
    while (boundary <= fragment.from) boundary *= 2;
    if (boundary >= fragment.to) {
      out?.push(fragment);
      return;
    }
    out ??= fragments.slice(0, i);
    let from = fragment.from;
    for (; boundary < fragment.to; boundary *= 2) {
      out.push(
        new TreeFragment(
          from,
          boundary,
          fragment.tree,
          fragment.offset,
          from > fragment.from || fragment.openStart,
          true,
        ),
      );
      from = boundary;
    }
    out.push(new TreeFragment(from, fragment.to, fragment.tree, fragment.offset, true, fragment.openEnd));
  });
  return out ?? fragments;
}

class CutFragmentsParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(
    input: Input,
    fragments: readonly TreeFragment[],
    ranges: readonly { from: number; to: number }[],
  ): PartialParse {
    return this.inner.createParse(input, cutFragments(fragments), ranges);
  }
}

/** The same language whose parser is handed the re-usable ranges cut as above. */
export function withCutFragments(support: LanguageSupport): LanguageSupport {
  const { language } = support;
  return new LanguageSupport(
    new Language(language.data, new CutFragmentsParser(language.parser), [], language.name),
    support.support,
  );
}
