// The clipboard HTML compared with a reference CommonMark renderer over the
// examples of the CommonMark spec that the notes dialect covers.
import { HtmlRenderer, Parser } from "commonmark";
import spec from "commonmark-spec";
import { expect, test } from "vitest";
import { renderMarkdown } from "./renderMarkdown";

type Example = { markdown: string; html: string; section: string; number: number };

const leftOut = new Set(["Setext headings", "Raw HTML", "HTML blocks", "Link reference definitions", "Images"]);

/** Differences the clipboard form makes on purpose, removed from both sides. */
function normalise(html: string): string {
  return html
    .replace(/\n<\/code><\/pre>/g, "</code></pre>")
    .replace(/<(br|hr) \/>/g, "<$1>")
    .replace(/ style="[^"]*"/g, "")
    .replace(/<div><br><\/div>/g, "")
    .replace(/<\/?(p|div)>/g, "\n")
    .replace(/<br>/g, "\n")
    .replace(/[ \t]*\n[ \t]*/g, "\n")
    .replace(/\n+/g, "\n")
    .replace(/\n?(<\/?(?:ul|ol|li|blockquote|h[1-6]|pre|hr|table|thead|tbody|tr|th|td)[^>]*>)\n?/g, "$1")
    .replace(/<\/?(thead|tbody)>/g, "")
    .replace(/ align="[^"]*"/g, "")
    .trim();
}

const reader = new Parser();
const writer = new HtmlRenderer();

test("agrees with the reference renderer where the dialect follows CommonMark", () => {
  const examples = (spec.tests as Example[]).filter((example) => !leftOut.has(example.section));
  const perSection = new Map<string, { total: number; agree: number }>();
  const disagreements: number[] = [];
  for (const example of examples) {
    const markdown = example.markdown.replace(/→/g, "\t");
    const ours = normalise(renderMarkdown(markdown).html);
    const theirs = normalise(writer.render(reader.parse(markdown)));
    const counts = perSection.get(example.section) ?? { total: 0, agree: 0 };
    counts.total++;
    if (ours === theirs) counts.agree++;
    else disagreements.push(example.number);
    perSection.set(example.section, counts);
  }
  const report = [...perSection].map(([section, c]) => `${section}: ${c.agree}/${c.total}`).join("\n");
  console.log(`Agreement with the reference renderer per section:\n${report}`);
  const unexplained = [...perSection]
    .filter(([section, c]) => c.total - c.agree > (explained[section]?.[0] ?? 0))
    .map(([section, c]) => `${section}: ${c.total - c.agree} disagree, ${explained[section]?.[0] ?? 0} explained`);
  expect(unexplained, JSON.stringify(disagreements)).toEqual([]);
});

/**
 * Per section, how many examples may disagree and why: each reason is a rule
 * of the clipboard form, not a fault of it.
 */
const explained: Record<string, [number, string]> = {
  Tabs: [3, "code text is the parser's code text: a tab's remaining columns are not expanded into spaces"],
  "Backslash escapes": [
    6,
    "relative link targets are dropped, reference links and raw HTML stay as written or vanish, fence info is not written, hrefs are not percent-encoded",
  ],
  "Entity and numeric character references": [13, "entities are written as they stand, not decoded"],
  "Thematic breaks": [1, 'no Setext headings: "foo\\n---" is a paragraph and a rule'],
  "Indented code blocks": [2, "no Setext headings; only four leading spaces come off a code line"],
  "Fenced code blocks": [
    9,
    "no Setext headings, no language class, code text as the parser gives it (indentation kept)",
  ],
  "List items": [1, "no Setext headings"],
  Lists: [2, "comments between blocks are dropped"],
  "Code spans": [9, "a code span keeps its text as written: no space stripping, line breaks as <br>"],
  "Emphasis and strong emphasis": [9, "relative link targets keep only their label; raw HTML is dropped"],
  Links: [
    75,
    "relative and non-web targets keep only their label; reference links stay as written; titles are not written",
  ],
  Autolinks: [
    10,
    "only http(s), mailto and tel targets are linked; bare URLs are linked (GFM); hrefs are not percent-encoded",
  ],
  "Hard line breaks": [4, "raw HTML is dropped; code spans keep their line breaks"],
};
