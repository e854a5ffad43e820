import { describe, expect, it } from "vitest";
import { colorMarkers, colorOfTag, notesMarkdownParser, textColorHex, textColors } from "./markdownDialect";

/** The tree as nested names with the text of the leaves that matter. */
function tree(text: string): string {
  return notesMarkdownParser.parse(text).toString();
}

describe("notes Markdown dialect", () => {
  it.each([
    ["text\n---", "Document(Paragraph,HorizontalRule)"],
    ["text\n===", "Document(Paragraph)"],
    ["<u>word</u>", "Document(Paragraph(Underline(UnderlineMark,UnderlineMark)))"],
    ["<U>word</U>", "Document(Paragraph(HTMLTag,HTMLTag))"],
    // A closing tag of the dialect's own is never HTML, paired or not.
    ["<u >word</u>", "Document(Paragraph(HTMLTag))"],
    ["<u>open only", "Document(Paragraph)"],
    ["close only</span>", "Document(Paragraph)"],
    ['<span style="color:red">x</span>', "Document(Paragraph(TextColor(ColorMark,ColorMark)))"],
    ['<span style="color: red;">x</span>', "Document(Paragraph(TextColor(ColorMark,ColorMark)))"],
    ['<span style="color:teal">x</span>', "Document(Paragraph(HTMLTag))"],
    ['<span style="color:#ff0000">x</span>', "Document(Paragraph(HTMLTag))"],
    ['<span style="color:Red">x</span>', "Document(Paragraph(HTMLTag))"],
    [`<span style="color:${" ".repeat(20)}red">x</span>`, "Document(Paragraph(HTMLTag))"],
    [
      '<span style="color:red"><span style="color:blue">a</span>b</span>',
      "Document(Paragraph(TextColor(ColorMark,TextColor(ColorMark,ColorMark),ColorMark)))",
    ],
    ["==mark==", "Document(Paragraph(Highlight(HighlightMark,HighlightMark)))"],
    ["== mark ==", "Document(Paragraph)"],
    ["a == b", "Document(Paragraph)"],
    ["a==b==c", "Document(Paragraph(Highlight(HighlightMark,HighlightMark)))"],
    [
      "~sub~ ~~strike~~",
      "Document(Paragraph(Subscript(SubscriptMark,SubscriptMark),Strikethrough(StrikethroughMark,StrikethroughMark)))",
    ],
    ["^sup^", "Document(Paragraph(Superscript(SuperscriptMark,SuperscriptMark)))"],
    [
      "**a** *b* `c`",
      "Document(Paragraph(StrongEmphasis(EmphasisMark,EmphasisMark),Emphasis(EmphasisMark,EmphasisMark),InlineCode(CodeMark,CodeMark)))",
    ],
    ["• item", "Document(Paragraph)"],
    ["- [X] done", "Document(BulletList(ListItem(ListMark,Task(TaskMarker))))"],
    ["1. one", "Document(OrderedList(ListItem(ListMark,Paragraph)))"],
    ["## Title <!--#3-->", "Document(ATXHeading2(HeaderMark,Comment))"],
    ["www.example.com", "Document(Paragraph(URL))"],
    // A "*" with a digit on both sides multiplies; every other emphasis stays.
    ["2*3*4", "Document(Paragraph)"],
    ["we bought 2*3*4 apples", "Document(Paragraph)"],
    ["milk 2*45\nmilk 2*45", "Document(Paragraph)"],
    ["2**3**4", "Document(Paragraph)"],
    ["x_1_2", "Document(Paragraph)"],
    ["*2*", "Document(Paragraph(Emphasis(EmphasisMark,EmphasisMark)))"],
    ["*2*3*", "Document(Paragraph(Emphasis(EmphasisMark,EmphasisMark)))"],
    ["a*b*c", "Document(Paragraph(Emphasis(EmphasisMark,EmphasisMark)))"],
    ["2 *3* 4", "Document(Paragraph(Emphasis(EmphasisMark,EmphasisMark)))"],
    ["**2**x", "Document(Paragraph(StrongEmphasis(EmphasisMark,EmphasisMark)))"],
    ["[a](https://x.org)", "Document(Paragraph(Link(LinkMark,LinkMark,LinkMark,URL,LinkMark)))"],
  ])("%j parses as %s", (text, expected) => {
    expect(tree(text)).toBe(expected);
  });

  it("writes the colour tags it reads, for every palette colour", () => {
    expect(textColors).toEqual(["gray", "red", "orange", "yellow", "green", "blue", "purple"]);
    for (const color of textColors) {
      const { open, close } = colorMarkers(color);
      expect(colorOfTag(open)).toBe(color);
      expect(tree(`${open}x${close}`)).toBe("Document(Paragraph(TextColor(ColorMark,ColorMark)))");
      expect(textColorHex[color]).toMatch(/^#[0-9a-f]{6}$/);
    }
    expect(colorOfTag('<span style="color: blue;">')).toBe("blue");
    expect(colorOfTag('<span style="color:teal">')).toBeUndefined();
  });
});
