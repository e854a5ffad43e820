import { describe, expect, test } from "vitest";
import { markdownToPlain, renderMarkdown } from "./renderMarkdown";

const html = (text: string, calc?: (line: number) => boolean) => renderMarkdown(text, calc).html;
const plain = (text: string, calc?: (line: number) => boolean) => renderMarkdown(text, calc).plain;

describe("renderMarkdown HTML", () => {
  test.each([
    [
      "checked task list",
      "- [x] done\n- [ ] open",
      '<ul style="list-style-type:none"><li>☑ done</li><li>☐ open</li></ul>',
    ],
    ["mixed list keeps bullets", "- [X] done\n- plain", "<ul><li>☑ done</li><li>plain</li></ul>"],
    ["bullets", "- a\n* b", "<ul><li>a</li></ul><ul><li>b</li></ul>"],
    ["ordered list from 3", "3. a\n4. b", '<ol start="3"><li>a</li><li>b</li></ol>'],
    ["ordered list from 1", "1) a", "<ol><li>a</li></ol>"],
    ["heading", "# Title  ", '<h1 style="margin:0">Title</h1>'],
    ["heading level 3 with closing marks", "### Deep ###", '<h3 style="margin:0">Deep</h3>'],
    ["link", "[site](https://a.example/x)", '<div><a href="https://a.example/x">site</a></div>'],
    ["rejected link keeps its label", "[bad](javascript:alert(1))", "<div>bad</div>"],
    [
      "link target with a quote is escaped",
      '[q](<https://a.example/"x>)',
      '<div><a href="https://a.example/&quot;x">q</a></div>',
    ],
    ["reference link as written", "[a][ref]", "<div>[a][ref]</div>"],
    ["autolink", "<https://a.example>", '<div><a href="https://a.example">https://a.example</a></div>'],
    ["bare www address", "see www.a.example", '<div>see <a href="https://www.a.example">www.a.example</a></div>'],
    [
      "image becomes its alt text linked",
      "![alt](https://a.example/i.png)",
      '<div><a href="https://a.example/i.png">alt</a></div>',
    ],
    ["inline marks", "*e* **s** ~~x~~ `c`", "<div><em>e</em> <strong>s</strong> <s>x</s> <code>c</code></div>"],
    ["dialect marks", "<u>u</u> ==h==", "<div><u>u</u> <mark>h</mark></div>"],
    ["red colour", '<span style="color:red">r</span>', '<div><span style="color:#d1352b">r</span></div>'],
    ["paragraph of two lines", "one  \t\ntwo", "<div>one<br>two</div>"],
    ["hard break", "one\\\ntwo", "<div>one<br>two</div>"],
    ["one blank line", "a\n\nb", "<div>a</div><div><br></div><div>b</div>"],
    ["two blank lines", "a\n\n\nb", "<div>a</div><div><br></div><div><br></div><div>b</div>"],
    ["escaping", "a & 1 < 2 > 0 \"q\" 's'", "<div>a &amp; 1 &lt; 2 &gt; 0 &quot;q&quot; 's'</div>"],
    [
      "raw HTML tags shown as typed",
      "a <b onclick=x>b</b> <script>",
      "<div>a &lt;b onclick=x&gt;b&lt;/b&gt; &lt;script&gt;</div>",
    ],
    ["HTML block shown as typed", "<div>x</div>", "<div>&lt;div&gt;x&lt;/div&gt;</div>"],
    ["bracketed bold without a target", "[**Draft**]", "<div>[<strong>Draft</strong>]</div>"],
    ["products on a text line", "we bought 2*3*4 apples", "<div>we bought 2*3*4 apples</div>"],
    ["products on two text lines", "milk 2*45\nmilk 2*45", "<div>milk 2*45<br>milk 2*45</div>"],
    ["power between digits", "2**3 and *a*", "<div>2**3 and <em>a</em></div>"],
    ["emphasis on a number", "*2* x", "<div><em>2</em> x</div>"],
    ["fenced code in a quote", "> ```\n> a\n>  b\n> ```", "<blockquote><pre><code>a\n b</code></pre></blockquote>"],
    ["indented code in a quote", ">     a\n>       b", "<blockquote><pre><code>a\n  b</code></pre></blockquote>"],
    ["tab past a quote's code indentation", ">\t\tfoo", "<blockquote><pre><code>  foo</code></pre></blockquote>"],
    ["indented code in an item", "- a\n\n      x\n        y", "<ul><li>a<pre><code>x\n  y</code></pre></li></ul>"],
    [
      "fenced code in an item keeps blank lines",
      "- ```\n  b\n\n\n  ```",
      "<ul><li><pre><code>b\n\n</code></pre></li></ul>",
    ],
    ["indented fence", "  ```\naaa\n   aaa\n  ```", "<pre><code>aaa\n aaa</code></pre>"],
    ["text under an item stays in it", "- item\nmore", "<ul><li>item<br>more</li></ul>"],
    ["escape", "a\\*b", "<div>a*b</div>"],
    ["escaped angle", "a\\<b", "<div>a&lt;b</div>"],
    ["entity as written", "a &amp; b", "<div>a &amp; b</div>"],
    [
      "table",
      "| a | b |\n|---|---|\n| 1 | 2 |",
      "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>",
    ],
    ["quote", "> a\n> b\n>\n> c", "<blockquote><div>a<br>b</div><div><br></div><div>c</div></blockquote>"],
    ["fenced code", "```js\na < b\nc\n```", "<pre><code>a &lt; b\nc</code></pre>"],
    ["indented code", "    x\n    y", "<pre><code>x\ny</code></pre>"],
    ["indented code keeps deeper indentation", "        x\n    y\n      z", "<pre><code>    x\ny\n  z</code></pre>"],
    ["rule", "a\n\n---", "<div>a</div><div><br></div><hr>"],
    ["comment block dropped", "<!-- table -->\n\nx", "<div><br></div><div>x</div>"],
    ["inline comment dropped, tags shown", "a <!-- c --> <b>b</b>", "<div>a  &lt;b&gt;b&lt;/b&gt;</div>"],
    ["superscript marks stay", "x^2^ :smile:", "<div>x^2^ :smile:</div>"],
    ["loose item paragraphs", "- a\n\n  b", "<ul><li>a<br>b</li></ul>"],
    ["loose item inside a quote", "> - one\n>\n>   two", "<blockquote><ul><li>one<br>two</li></ul></blockquote>"],
    ["nested list", "- a\n  - b", "<ul><li>a<ul><li>b</li></ul></li></ul>"],
    ["signs between digits on a text line", "we bought 2*3*4 apples", "<div>we bought 2*3*4 apples</div>"],
    ["signs between digits across lines", "milk 2*45\nmilk 2*45", "<div>milk 2*45<br>milk 2*45</div>"],
  ])("%s", (_name, text, expected) => {
    expect(html(text)).toBe(expected);
  });

  test.each([
    ["product stays as written", "2*3*4", () => true, "<div>2*3*4</div>"],
    ["bullet on a calculation line", "- 2*3*4", () => true, "<ul><li>2*3*4</li></ul>"],
    [
      "task glyph on a calculation line",
      "- [x] 2*3",
      () => true,
      '<ul style="list-style-type:none"><li>☑ 2*3</li></ul>',
    ],
    [
      "only the calculation line",
      "*a*\n\n2*3*4",
      (line: number) => line === 2,
      "<div><em>a</em></div><div><br></div><div>2*3*4</div>",
    ],
    [
      "calculation lines under a list item",
      "- item\n2*3*4\n5*6\n\nx",
      (line: number) => line === 1 || line === 2,
      "<ul><li>item</li></ul><div>2*3*4<br>5*6</div><div><br></div><div>x</div>",
    ],
    [
      "calculation line under a quote",
      "> q\n2*3",
      (line: number) => line === 1,
      "<blockquote><div>q</div></blockquote><div>2*3</div>",
    ],
    [
      "link on a calculation line escaped",
      "[a](https://x.example) <b",
      () => true,
      "<div>[a](https://x.example) &lt;b</div>",
    ],
  ])("%s", (_name, text, calc, expected) => {
    expect(html(text, calc)).toBe(expected);
  });
});

describe("renderMarkdown plain text", () => {
  test.each([
    ["tasks", "- [x] done\n- [ ] open", "☑ done\n☐ open"],
    ["bullets", "- a\n* b\n+ c", "• a\n• b\n• c"],
    ["ordered items keep numbers", "1. a\n2. b", "1. a\n2. b"],
    ["heading", "# Title", "Title"],
    ["closing heading marks stay", "## T ##", "T ##"],
    ["link with other label", "[site](https://a.example)", "site (https://a.example)"],
    ["link whose label is its target", "[https://a.example](https://a.example)", "https://a.example"],
    ["link with formatted label", "[**b**](https://a.example)", "b (https://a.example)"],
    ["image", "![alt](i.png)", "alt (i.png)"],
    ["reference link as written", "[a][r]", "[a][r]"],
    ["autolink", "<https://a.example>", "https://a.example"],
    ["dialect marks", '<u>u</u> ==h== <span style="color:red">r</span>', "u h r"],
    ["inline marks", "*e* **s** ~~x~~ `c`", "e s x c"],
    ["escape", "a\\*b", "a*b"],
    ["special characters unchanged", 'a & <b> "q"', 'a & <b> "q"'],
    ["quote marks stay", "> a\n> *b*", "> a\n> b"],
    ["table as written", "| *a* | b |\n|---|---|\n| 1 | 2 |", "| *a* | b |\n|---|---|\n| 1 | 2 |"],
    ["code as written", "```\n*a*\n```", "```\n*a*\n```"],
    ["comments dropped", "<!-- table:1 -->\nx <!-- c -->y", "\nx y"],
    ["entity, html tag and emoji stay", "&amp; <b>x</b> :smile:", "&amp; <b>x</b> :smile:"],
  ])("%s", (_name, text, expected) => {
    expect(plain(text)).toBe(expected);
  });

  test("a calculation line under a list item stays its own line", () => {
    expect(plain("- item\n2*3*4", (line) => line === 1)).toBe("• item\n2*3*4");
  });

  test("products on text lines keep their asterisks", () => {
    expect(plain("we bought 2*3*4 apples, *really*")).toBe("we bought 2*3*4 apples, really");
  });

  test("a calculation line keeps its marks but still gets its bullet", () => {
    expect(plain("- 2*3*4\n*a*", (line) => line === 0)).toBe("• 2*3*4\na");
  });

  test.each([
    [
      "only list marks, task markers and comments change",
      "- *a* 2*3\n- [x] **b**\n# h <!-- c -->",
      "• *a* 2*3\n☑ **b**\n# h ",
    ],
  ])("markdownToPlain with calculation: %s", (_name, text, expected) => {
    expect(markdownToPlain(text, true)).toBe(expected);
  });

  test("markdownToPlain without calculation formats every line", () => {
    expect(markdownToPlain("- *a* 2*3")).toBe("• a 2*3");
    expect(markdownToPlain("we bought 2*3*4 apples")).toBe("we bought 2*3*4 apples");
  });
});

describe("HTML of random notes", () => {
  // Seeded, so every run checks the same notes.
  function random(seed: number) {
    let state = seed >>> 0;
    return () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
  }
  const pieces = [
    "# ",
    "- ",
    "1. ",
    "- [x] ",
    "> ",
    "**b**",
    "*i*",
    "`c`",
    "~~s~~",
    "==h==",
    "<u>u</u>",
    '<span style="color:red">r</span>',
    '<span style="color:x" onclick="y">',
    '[l](https://a.example/"><script>)',
    "[j](javascript:alert(1))",
    "<https://a.example>",
    "<script>alert(1)</script>",
    '<img src=x onerror="alert(1)">',
    "<!-- c -->",
    "&amp;",
    "&",
    "<",
    "\"'",
    "| a | b |\n|---|---|\n| 1 | 2 |",
    "```\n<b>\n```",
    "\n",
    "\n\n",
    "text ",
    "2*3*4",
  ];
  const allowedTag =
    /^<\/?(div|br|h[1-6]|ul|ol|li|blockquote|pre|code|hr|table|tr|th|td|em|strong|s|u|mark|span|a)(?: (style|start|href)="[^"<>]*")?>$/;

  test("holds only allowed elements and attributes", () => {
    const next = random(128);
    for (let n = 0; n < 400; n++) {
      let text = "";
      const count = 1 + Math.floor(next() * 10);
      for (let i = 0; i < count; i++) text += pieces[Math.floor(next() * pieces.length)];
      const calcLine = next() < 0.3;
      const { html } = renderMarkdown(text, () => calcLine);
      for (const tag of html.match(/<[^>]*>?/g) ?? []) expect(tag, text).toMatch(allowedTag);
      for (const m of html.matchAll(/ style="([^"]*)"/g))
        expect(m[1]).toMatch(/^(margin:0|list-style-type:none|color:#[0-9a-f]{6})$/);
      for (const m of html.matchAll(/ href="([^"]*)"/g)) expect(m[1]).toMatch(/^(https?|mailto|tel):/i);
    }
  });
});
