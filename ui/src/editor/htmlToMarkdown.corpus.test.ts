// @vitest-environment jsdom
// Pastes from the kinds of programs people copy from, converted and read back as the note shows
// them: every word of the source's visible text is still there, in order, and the structure
// (headings, list items, code blocks, links) comes out as the source has it.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { SyntaxNode } from "@lezer/common";
import { describe, expect, test } from "vitest";
import { htmlToMarkdown } from "./htmlToMarkdown";
import { notesMarkdownParser } from "./markdownDialect";
import { renderMarkdown } from "./renderMarkdown";

const fixture = (name: string) => readFileSync(join(process.cwd(), "ui/src/editor/pasteCorpus", name), "utf8");

const BLOCKS = "p, div, h1, h2, h3, h4, h5, h6, li, dt, dd, pre, blockquote, tr, td, th, br, hr";

/** The words of a document's text, blocks kept apart. */
function words(body: HTMLElement): string[] {
  for (const block of body.querySelectorAll(BLOCKS)) {
    block.before(" ");
    block.after(" ");
  }
  return (body.textContent ?? "").match(/[\p{L}\p{N}]+/gu) ?? [];
}

/** The words a reader sees in the pasted HTML: scripts, styles, hidden parts and list glyphs left out. */
function sourceWords(html: string): string[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const hidden of doc.body.querySelectorAll(
    'script, style, template, noscript, [style*="display:none"], [style*="mso-list:Ignore"]',
  ))
    hidden.remove();
  return words(doc.body);
}

/** The words the note shows for the Markdown, as its clipboard rendering reads it. */
function noteWords(markdown: string): string[] {
  const doc = new DOMParser().parseFromString(renderMarkdown(markdown).html, "text/html");
  return words(doc.body);
}

/** The source's words the note lost, or that it shows out of order. */
function missing(source: string[], shown: string[]): string[] {
  const lost: string[] = [];
  let at = 0;
  for (const word of source) {
    const found = shown.indexOf(word, at);
    if (found < 0) lost.push(word);
    else at = found + 1;
  }
  return lost;
}

type Structure = { headings: number; items: number; code: number; links: number };

function structureOf(markdown: string): Structure {
  const counts: Structure = { headings: 0, items: 0, code: 0, links: 0 };
  notesMarkdownParser.parse(markdown).iterate({
    enter: (node) => {
      const name = node.name;
      if (/^ATXHeading/.test(name)) counts.headings++;
      else if (name === "ListItem") counts.items++;
      else if (name === "FencedCode" || name === "CodeBlock") counts.code++;
      else if (name === "Link" && (node.node as SyntaxNode).getChild("URL")) counts.links++;
      else if (name === "URL" && node.node.parent?.name !== "Link") counts.links++;
    },
  });
  return counts;
}

const s = (headings: number, items: number, code: number, links: number): Structure => ({
  headings,
  items,
  code,
  links,
});

// Links with relative or in-page targets keep only their text, so only absolute ones are counted.
const corpus: [string, Structure | null][] = [
  ["docs-function.html", s(3, 3, 1, 1)],
  ["docs-api.html", s(1, 0, 1, 1)],
  ["docs-tutorial.html", s(2, 5, 1, 1)],
  ["mail-reply.html", s(0, 0, 0, 1)],
  // A layout table around the whole mail: the plain text beside it is pasted.
  ["mail-newsletter.html", null],
  ["spreadsheet-range.html", null],
  ["office-word.html", s(0, 3, 0, 0)],
  ["office-online-doc.html", s(1, 2, 0, 0)],
  ["chat-message.html", s(0, 0, 0, 1)],
  ["wiki-article.html", s(2, 4, 0, 0)],
  ["forum-post.html", s(0, 0, 1, 1)],
  ["release-notes.html", s(3, 5, 0, 1)],
];

describe("pastes from other programs", () => {
  test.each(corpus)("%s keeps every word and its structure", (name, structure) => {
    const html = fixture(name);
    const markdown = htmlToMarkdown(html);
    if (structure === null) {
      expect(markdown).toBeNull();
      return;
    }
    expect(markdown).not.toBeNull();
    expect(missing(sourceWords(html), noteWords(markdown!)), markdown!).toEqual([]);
    expect(structureOf(markdown!), markdown!).toEqual(structure);
  });
});
