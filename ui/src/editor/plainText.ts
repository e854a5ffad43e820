/**
 * A note too long to calculate is also shown without Markdown syntax: the parser
 * takes a paragraph in one step, and in WebKit a note of hundreds of thousands
 * of lines without an empty one held the page for twenty seconds on opening and
 * on every keystroke. The syntax is switched off and on as the note crosses the
 * size in either direction.
 */
import { markdownKeymap, markdownLanguage, pasteURLAsLink } from "@codemirror/lang-markdown";
import { Language, LanguageSupport, language } from "@codemirror/language";
import { Compartment, EditorState, Prec, type Extension } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import type { MarkdownParser } from "@lezer/markdown";
import { noteMarkdownExtension } from "./markdownDialect";
import { withCutFragments } from "./markdownReuse";
import { editorTableSyntax } from "./tables/tableSyntax";
import { CALCULATED_CHARS_LIMIT, CALCULATED_LINES_LIMIT, tooLongToCalculate } from "./calcState";

const noteSyntax = new Compartment();

/**
 * The notes' Markdown with the editor's keys and URL pasting, as the library's `markdown()` makes
 * it but without parsing inline HTML as HTML: nothing in the editor reads or styles that inner
 * syntax (completion is the app's own), and the HTML, CSS and JavaScript parsers that came with
 * it were decoded as every window started.
 */
function noteMarkdownSupport(): LanguageSupport {
  const parser = (markdownLanguage.parser as MarkdownParser).configure([noteMarkdownExtension, editorTableSyntax]);
  const lang = new Language(markdownLanguage.data, parser, [], "markdown");
  return new LanguageSupport(lang, [pasteURLAsLink, Prec.high(keymap.of(markdownKeymap))]);
}

function syntaxFor(plain: boolean): Extension {
  return plain ? [] : withCutFragments(noteMarkdownSupport());
}

/** The note's text is too long to calculate (the same test as `tooLongToCalculate`, on a string). */
export function textTooLongToCalculate(text: string): boolean {
  if (text.length > CALCULATED_CHARS_LIMIT) return true;
  let lines = 1;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) {
    if (++lines > CALCULATED_LINES_LIMIT) return true;
  }
  return false;
}

/** The note's syntax, starting plain or not, and the switch that follows the note's size. */
export function noteSyntaxExtension(startPlain: boolean): Extension {
  return [
    noteSyntax.of(syntaxFor(startPlain)),
    EditorState.transactionExtender.of((tr) => {
      if (!tr.docChanged) return null;
      const plain = tooLongToCalculate(tr.newDoc);
      if (plain === (tr.startState.facet(language) === null)) return null;
      return { effects: noteSyntax.reconfigure(syntaxFor(plain)) };
    }),
  ];
}
