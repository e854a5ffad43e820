// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { hasZeroMargins, htmlToMarkdown, isHighlightBackground, mapCssColor, parseCssColor } from "./htmlToMarkdown";

const gdocs = (inner: string) =>
  `<meta charset="utf-8"><b style="font-weight:normal;" id="docs-internal-guid-1234">${inner}</b>`;
const word = (inner: string) => `<html xmlns:o="urn:schemas-microsoft-com:office:office"><body>${inner}</body></html>`;
const wordItem = (level: number, glyph: string, text: string) =>
  `<p class=MsoListParagraph style="mso-list:l0 level${level} lfo1"><span style="mso-list:Ignore">${glyph}<span style="font:7.0pt">&nbsp;&nbsp;</span></span>${text}</p>`;

describe("htmlToMarkdown", () => {
  test.each([
    [
      "online document paragraphs, bold by weight, black dropped",
      gdocs(
        '<p dir="ltr"><span style="font-weight:400;color:rgb(0, 0, 0)">one </span><span style="font-weight:700;color:rgb(0,0,0)">two</span></p><p><span style="font-weight:400">three</span></p>',
      ),
      "one **two**\nthree",
    ],
    [
      "online document: one break adds nothing, two add one blank",
      gdocs("<p><b>a</b></p><br><p>b</p><br><br><p>c</p>"),
      "**a**\nb\n\nc",
    ],
    [
      "word list paragraphs",
      word(
        `<p class=MsoNormal><b>Title</b></p>${wordItem(1, "1.", "first")}${wordItem(2, "1.", "inner")}${wordItem(2, "·", "dot")}<p class=MsoNormal>&nbsp;</p><p class=MsoNormal>end</p>`,
      ),
      "**Title**\n1. first\n  1. inner\n  - dot\n\nend",
    ],
    ["web paragraphs get a blank line", "<p>a</p><p><i>b</i></p>", "a\n\n*b*"],
    ["divs do not", "<div>a</div><div><i>b</i></div>", "a\n*b*"],
    ["paragraph with zero margins", '<p style="margin:0">a</p><p style="margin: 0px 0 0">b</p><hr>', "a\nb\n\n---"],
    ["one bold word makes Markdown", "<p>plain</p><p>a <b>bold</b> word</p>", "plain\n\na **bold** word"],
    [
      "small table among prose",
      "<p><b>Prose</b> and prose and more prose text here</p><table><tr><td>1</td><td></td><td>2</td></tr></table>",
      "**Prose** and prose and more prose text here\n\n1\n2",
    ],
    [
      "checkbox items",
      '<ul><li><input type="checkbox" checked>done</li><li><input type="checkbox">open</li><li>☑ glyph</li></ul>',
      "- [x] done\n- [ ] open\n- [x] glyph",
    ],
    [
      "ordered from 3, nested",
      '<ol start="3"><li>a<ol><li>x</li></ol></li><li>b</li><li>c</li></ol>',
      "3. a\n   1. x\n4. b\n5. c",
    ],
    ["list after a paragraph", "<p>a</p><ul><li>b</li><li>c</li></ul><p>d</p>", "a\n\n- b\n- c\n\nd"],
    ["item of two lines", "<ul><li>a<br>b</li></ul>", "- a\n  b"],
    ["lone item", "<li>x</li>", "- x"],
    ["link", '<a href="https://a.example/x">site</a>', "[site](https://a.example/x)"],
    ["link text equal to its address", '<a href="https://a.example/">https://a.example/</a>', "https://a.example/"],
    ["javascript link keeps its text", '<p><a href="javascript:alert(1)">x</a> <b>y</b></p>', "x **y**"],
    ["anchor link keeps its text", '<p><a href="#top">x</a> <b>y</b></p>', "x **y**"],
    ["bold link label", '<a href="https://a.example"><b>bold</b></a>', "[**bold**](https://a.example)"],
    ["link target encoded", '<a href="https://a.example/a (b)">t</a>', "[t](https://a.example/a%20%28b%29)"],
    ["spaces stay outside marks", "a<b> bold </b>b", "a **bold** b"],
    ["code", "<code>x</code>", "`x`"],
    ["code with a backtick", "<code>a`b</code>", "`` a`b ``"],
    ["code with two backticks", "<code>a``b</code>", "``` a``b ```"],
    ["headings", '<h1>A</h1><h2 style="font-weight:700">B</h2><h5>C</h5>', "# A\n\n## B\n\n### C"],
    ["palette red", '<span style="color:#d1352b">r</span>', '<span style="color:red">r</span>'],
    [
      "css colours",
      '<span style="color: rgb(0,128,0)">g</span> <font color="navy">n</font>',
      '<span style="color:green">g</span> <span style="color:blue">n</span>',
    ],
    ["yellow background", '<span style="background-color:yellow">h</span>', "==h=="],
    ["pale blue background declines", '<span style="background-color:#ddeeff">h</span>', null],
    ["underline, strike, mark", "<u>u</u> <del>d</del> <mark>m</mark>", "<u>u</u> ~~d~~ ==m=="],
    ["quote", "<blockquote><p>a</p><p><i>b</i></p></blockquote>", "> a\n>\n> *b*"],
    ["pre", "<pre>x < y\n  z\n</pre>", "```\nx < y\n  z\n```"],
    ["plain paragraphs decline", "<p>a</p><p>b<br>c</p>", null],
    ["empty declines", "<p> &nbsp; </p>", null],
    [
      "spreadsheet table declines",
      "<table><tr><td><b>1</b></td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>",
      null,
    ],
    [
      "hidden and dropped elements",
      '<p><b>x</b><span style="display:none">hidden</span><script>s()</script><img src=x onerror=y()>y</p>',
      "**x**y",
    ],
    ["zero-width characters removed", "<b>a\u200bb</b>", "**ab**"],
  ])("%s", (_name, html, expected) => {
    expect(htmlToMarkdown(html)).toBe(expected);
  });

  // Text that would read as Markdown gets a backslash where the parser would read it, and only there.
  test.each([
    [
      "angle brackets in a link label",
      '<p><a href="https://x.example/f">&lt;Function&gt;</a> args</p>',
      "[\\<Function>](https://x.example/f) args",
    ],
    ["angle brackets in bold", '<b>&lt;keybind name="x"&gt;</b>', '**\\<keybind name="x">**'],
    [
      "block starts in text",
      "<p># not heading</p><p>1. x</p><p>2) y</p><p>- dash</p><p>+ plus</p><p>&gt; quote</p><p>***</p><p>``` fence</p><p><b>b</b></p>",
      "\\# not heading\n\n1\\. x\n\n2\\) y\n\n\\- dash\n\n\\+ plus\n\n\\> quote\n\n\\***\n\n\\``` fence\n\n**b**",
    ],
    ["stars and underscores in pairs", "<p>*stars* and _under_ <b>b</b></p>", "\\*stars\\* and \\_under\\_ **b**"],
    [
      "lone or harmless delimiters stay",
      "<p><b>price</b> 2*3*4, a_b_c, x * y, 10 = 10</p>",
      "**price** 2*3*4, a_b_c, x * y, 10 = 10",
    ],
    ["a lone star beside bold", "<p><b>b</b> rate*2 and 3*x</p>", "**b** rate\\*2 and 3\\*x"],
    ["strike and highlight marks", "<p>~~old~~ ==new== <i>i</i></p>", "\\~\\~old\\~\\~ \\=\\=new\\=\\= *i*"],
    ["link-like text", "<p>[x](y) and [z] <b>b</b></p>", "\\[x](y) and \\[z] **b**"],
    ["entity-like text and backslashes", "<p>&amp;copy; a\\b c\\* <b>b</b></p>", "\\&copy; a\\b c\\\\\\* **b**"],
    ["code keeps its text", "<p><code>*a* [b] &lt;c&gt;</code> <b>d</b></p>", "`*a* [b] <c>` **d**"],
    [
      "bare address kept as written",
      '<p><a href="https://a.example/x_y_">https://a.example/x_y_</a> <b>b</b></p>',
      "https://a.example/x_y_ **b**",
    ],
  ])("escapes %s", (_name, html, expected) => {
    expect(htmlToMarkdown(html)).toBe(expected);
  });

  test.each([
    ["nested emphasis in code", "<p><code>python<em>X</em>.<em>Y</em></code></p>", "`pythonX.Y`"],
    [
      "adjacent code pieces",
      "<p><code>#include &lt;</code><code><b>hmm.h</b></code><code>&gt;</code></p>",
      "`#include <hmm.h>`",
    ],
    ["code pieces with backticks", "<p><code>a`</code><code>`b</code></p>", "``` a``b ```"],
  ])("one code span: %s", (_name, html, expected) => {
    expect(htmlToMarkdown(html)).toBe(expected);
  });

  test.each([
    ["a relative link's own colour", '<p><a href="/docs/x" style="color:rgb(0,0,238)">x</a> <b>y</b></p>', "x **y**"],
    ["colour on a span inside a relative link", '<a href="docs/x"><span style="color:blue">x</span></a>', null],
    [
      "colour outside links stays",
      '<p><span style="color:red">r <a href="#a">a</a></span></p>',
      '<span style="color:red">r</span> a',
    ],
  ])("dropped links leave no colour: %s", (_name, html, expected) => {
    expect(htmlToMarkdown(html)).toBe(expected);
  });

  test.each([
    ["italic digit between digits", "<p>2<i>3</i>4 <b>x</b></p>", "234 **x**"],
    ["bold number before a digit", "<p><b>10</b>5 <i>x</i></p>", "105 *x*"],
    ["bold number beside a letter", "<p>x<b>10</b> y</p>", "x**10** y"],
  ])("no asterisk between digits: %s", (_name, html, expected) => {
    expect(htmlToMarkdown(html)).toBe(expected);
  });
});

describe("colour helpers", () => {
  test.each([
    ["red", { h: 0, s: 1, l: 0.5 }],
    ["#0f0", { h: 120, s: 1, l: 0.5 }],
    ["rgb(0 0 255 / 50%)", { h: 240, s: 1, l: 0.5 }],
    ["rgba(0, 0, 255, 0.1)", null],
    ["#0000ff80", null],
    ["hsl(0, 100%, 50%)", null],
    ["#ff0000 !important", { h: 0, s: 1, l: 0.5 }],
  ])("parseCssColor %s", (value, expected) => {
    const got = parseCssColor(value);
    if (expected === null) expect(got).toBeNull();
    else
      expect(got).toEqual({
        h: expect.closeTo(expected.h, 5),
        s: expect.closeTo(expected.s, 5),
        l: expect.closeTo(expected.l, 5),
      });
  });

  test.each([
    ["#000", null],
    ["white", null],
    ["#808080", "gray"],
    ["silver", null],
    ["#b8860b", "yellow"],
    ["#2f6fd6", "blue"],
    ["orange", "orange"],
    ["violet", "purple"],
    ["teal", "blue"],
    ["nonsense", "unrecognised"],
  ])("mapCssColor %s", (value, expected) => {
    expect(mapCssColor(value)).toBe(expected);
  });

  test.each([
    ["yellow", true],
    ["lime", true],
    ["#ddeeff", false],
    ["orange", false],
  ])("isHighlightBackground %s", (value, expected) => {
    expect(isHighlightBackground(value)).toBe(expected);
  });

  test.each([
    ["margin:0", true],
    ["margin: 0px 4px 0pt", true],
    ["margin: 0 0 12px", false],
    ["margin-top:0;margin-bottom:0.0em", true],
    ["margin-top:0", false],
    ["", false],
  ])("hasZeroMargins %s", (style, expected) => {
    expect(hasZeroMargins(style)).toBe(expected);
  });
});

describe("hostile HTML", () => {
  // A small seeded generator: the same cases on every run.
  function random(seed: number) {
    let state = seed >>> 0;
    return () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
  }
  const pieces = [
    "<script>alert(1)</script>",
    '<img src="http://127.0.0.1:9/x" onerror="alert(1)">',
    '<iframe src="http://127.0.0.1:9/"></iframe>',
    "<style>body{background:url(http://127.0.0.1:9/)}</style>",
    '<a href="javascript:alert(1)">j</a>',
    '<a href="https://ok.example/(x)">ok</a>',
    '<span style="color:rgb(300,-4,9e9)">c</span>',
    "<b><i>bi</b></i>",
    "<ul><li>",
    "</ol>",
    "<pre>`code`</pre>",
    "<code>``</code>",
    "<h2>h</h2>",
    "<blockquote>",
    "<!-- comment -->",
    "plain & text",
    "<p style='mso-list:l0 level9'>w</p>",
    '<input type="checkbox" checked>',
    "\u00a0",
    "<br>",
  ];
  test("random fragments convert without throwing and without raw HTML", () => {
    const next = random(23);
    for (let i = 0; i < 300; i++) {
      const count = 1 + Math.floor(next() * 8);
      let html = "";
      for (let j = 0; j < count; j++) html += pieces[Math.floor(next() * pieces.length)];
      const md = htmlToMarkdown(html);
      if (md === null) continue;
      const tags = md.match(/<\/?[a-z][^>]*>/gi) ?? [];
      for (const tag of tags) expect(tag).toMatch(/^(<u>|<\/u>|<span style="color:[a-z]+">|<\/span>)$/);
      expect(md).not.toMatch(/javascript:|127\.0\.0\.1|alert/);
    }
  });
});
