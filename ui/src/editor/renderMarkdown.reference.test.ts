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
  // Preformatted text is compared exactly: set aside before the whitespace rules, put back after.
  const pres: string[] = [];
  const outside = html.replace(/<pre>([\s\S]*?)<\/pre>/g, (_, body: string) => {
    pres.push(body);
    return `<pre>\u0000${pres.length - 1}\u0000</pre>`;
  });
  return outside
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
    .trim()
    .replace(/\u0000(\d+)\u0000/g, (_, index: string) => pres[Number(index)]);
}

const reader = new Parser();
const writer = new HtmlRenderer();

test("agrees with the reference renderer where the dialect follows CommonMark", () => {
  const examples = (spec.tests as Example[]).filter((example) => !leftOut.has(example.section));
  const perSection = new Map<string, { total: number; agree: number }>();
  const unexplained: string[] = [];
  const agreeingYetListed: number[] = [];
  for (const example of examples) {
    const markdown = example.markdown.replace(/→/g, "\t");
    const ours = normalise(renderMarkdown(markdown).html);
    // The reference ends every code block's text with a line break; the clipboard form does not.
    const theirs = normalise(writer.render(reader.parse(markdown)).replace(/\n<\/code><\/pre>/g, "</code></pre>"));
    const counts = perSection.get(example.section) ?? { total: 0, agree: 0 };
    counts.total++;
    if (ours === theirs) {
      counts.agree++;
      if (explained.has(example.number)) agreeingYetListed.push(example.number);
    } else if (!explained.has(example.number)) {
      unexplained.push(
        `#${example.number} ${JSON.stringify(markdown)}: ${JSON.stringify(ours)} ≠ ${JSON.stringify(theirs)}`,
      );
    }
    perSection.set(example.section, counts);
  }
  const report = [...perSection].map(([section, c]) => `${section}: ${c.agree}/${c.total}`).join("\n");
  console.log(`Agreement with the reference renderer per section:\n${report}`);
  expect(unexplained).toEqual([]);
  // The list stays exact: an example that agrees now comes off it.
  expect(agreeingYetListed).toEqual([]);
});

/** Why an example may disagree: each is a rule of the clipboard form or of the editor's parser, not a fault. */
const reasons = {
  noSetext: 'no Setext headings: "---" under a line of text is a rule',
  codeSpanAsWritten: "a code span keeps its text as written: no space taken off each end, its line breaks kept",
  fenceInfo: "the fence's info string is not written (no language class)",
  hrefAsAccepted: "a link's href is the target as accepted, escaped for HTML, not percent-encoded",
  rawHtmlDropped: "raw HTML and HTML comments are dropped, never passed on",
  labelOnly:
    "a target that is not an allowed web, mail or phone address (relative, fragment, other) gives the label alone",
  emptyTarget: 'a link with nothing between "(" and ")" has no target in the tree and stays as written',
  referenceLinks: "reference links stay as written: the clipboard form takes no link reference definitions",
  entitiesAsWritten: "character references are written as they stand, for the receiving program to decode",
  imageAsAlt: "an image is shown as its alt text",
  autolinkSchemes: "autolinks link only allowed targets: other schemes and bare e-mail addresses stay text",
  bareUrls: "bare web addresses are links (GFM)",
  productStars: "an asterisk with a digit on both sides is a product, never emphasis",
  parserBrackets: "the editor's parser reads brackets inside brackets as a link label of its own",
  bracketsFirst:
    "the editor's parser reads any bracketed text as a link, which emphasis cannot cross; without a target its brackets stay as text",
} as const;

const listed: [keyof typeof reasons, number[]][] = [
  ["noSetext", [59, 115, 141, 300]],
  ["codeSpanAsWritten", [17, 121, 145, 329, 330, 331, 335, 336, 337, 340, 640, 641]],
  ["fenceInfo", [24, 34, 142, 143, 144, 146]],
  ["hrefAsAccepted", [20, 346, 526, 538, 603]],
  ["rawHtmlDropped", [21, 31, 308, 309, 344, 475, 476, 477, 491, 494, 524, 536, 642, 643]],
  [
    "labelOnly",
    [
      22, 32, 404, 419, 422, 433, 473, 474, 482, 483, 484, 486, 489, 492, 495, 496, 498, 499, 500, 501, 502, 503, 504,
      505, 506, 507, 509, 510, 514, 515, 516, 518, 519, 521, 522,
    ],
  ],
  ["emptyTarget", [485, 487, 567]],
  [
    "referenceLinks",
    [
      23, 33, 527, 528, 529, 530, 531, 532, 533, 534, 535, 539, 540, 541, 542, 543, 544, 545, 549, 550, 553, 554, 555,
      556, 557, 558, 559, 560, 561, 562, 564, 565, 566, 568, 569, 570, 571,
    ],
  ],
  ["entitiesAsWritten", [25, 26, 27, 28, 30, 37, 38, 39, 40]],
  ["imageAsAlt", [517, 520]],
  ["autolinkSchemes", [596, 598, 599, 601, 604, 605]],
  ["bareUrls", [602, 608, 611]],
  ["parserBrackets", [512]],
  ["bracketsFirst", [523]],
  ["productStars", [356]],
];

/** Each example that may disagree, with its reason. */
const explained = new Map(listed.flatMap(([reason, numbers]) => numbers.map((n) => [n, reasons[reason]] as const)));
