import { describe, expect, it } from "vitest";
import {
  attachmentKind,
  attachmentLinksAsLabels,
  attachmentLinkText,
  imageLinkWithWidth,
  onlyAttachmentLinks,
  parseAttachmentLinks,
  stripAttachmentLinks,
} from "./attachments";

describe("stripAttachmentLinks", () => {
  it.each([
    ["Receipt 25 € ![scan|300](.files/scan.png)", "Receipt 25 €"],
    ["[📎 bill.pdf](.files/bill.pdf) 40 + 2  ", " 40 + 2"],
    ["a [🎙 memo](.files/memo.m4a) b", "a  b"],
    // Only links into the attachments folder are attachment links.
    ["see [site](https://example.org) 5", "see [site](https://example.org) 5"],
    ["[x](files/a.png) 1", "[x](files/a.png) 1"],
    // A path with white space in it is no attachment link.
    ["[x](.files/a b.png) 1", "[x](.files/a b.png) 1"],
    ["12 \u00a0\t", "12"],
    ["", ""],
  ])("%j → %j", (input, output) => {
    expect(stripAttachmentLinks(input)).toBe(output);
  });
});

describe("attachmentLinksAsLabels", () => {
  it.each([
    ["![photo|320](.files/p.png)", "🖼 photo"],
    ["![photo](.files/p.png)", "🖼 photo"],
    ["[📎 bill.pdf](.files/bill.pdf)", "📎 bill.pdf"],
    ["[🎙 memo](.files/memo.M4A)", "🎙 memo"],
    ["[📎  memo](.files/memo.ogg)", "🎙 memo"],
    ["[🎙 clip](.files/clip.mp4)", "📎 clip"],
    ["before [📎 a](.files/a.txt) and ![b|10](.files/b.jpg) after", "before 📎 a and 🖼 b after"],
    ["[site](https://example.org)", "[site](https://example.org)"],
    // A label may hold "[" but not "]"; the link starts at the first "[" of it.
    ["x [a[b](.files/b.pdf)", "x 📎 a[b"],
    ["a](.files/x) ![p](.files/p.png)", "a](.files/x) 🖼 p"],
    ["![a](.files/a b.png) [c](.files/c.txt)", "![a](.files/a b.png) 📎 c"],
    ["![a](.files/a.png)![b](.files/b.png)", "🖼 a🖼 b"],
  ])("%j → %j", (input, output) => {
    expect(attachmentLinksAsLabels(input)).toBe(output);
  });
});

describe("long lines", () => {
  it("stays linear on a line full of brackets", () => {
    const line = "[".repeat(200_000) + "x](.files/a.pdf) 5" + "[".repeat(200_000);
    expect(stripAttachmentLinks(line)).toBe(" 5" + "[".repeat(200_000));
  });
});

describe("parseAttachmentLinks", () => {
  const one = (text: string) =>
    parseAttachmentLinks(text).map(({ name, path, image, width }) => ({ name, path, image, width }));
  it.each([
    ["![Plan|320](.files/p.png)", [{ name: "Plan", path: ".files/p.png", image: true, width: 320 }]],
    ["![Plan](.files/p.png)", [{ name: "Plan", path: ".files/p.png", image: true, width: null }]],
    ["![a|b|560](.files/p.png)", [{ name: "a|b", path: ".files/p.png", image: true, width: 560 }]],
    ["![a|x](.files/p.png)", [{ name: "a|x", path: ".files/p.png", image: true, width: null }]],
    ["[📎 bill](.files/bill.pdf)", [{ name: "bill", path: ".files/bill.pdf", image: false, width: null }]],
    ["[🎙  memo](.files/m.m4a)", [{ name: "memo", path: ".files/m.m4a", image: false, width: null }]],
    // The label of a link to anything outside ".files/" is left alone, and so is a path with blanks.
    ["![x](files/x.png) [site](https://example.org) ![y](.files/a b.png)", []],
    // The grammar takes any target beginning with ".files/"; what may be read of it is the host's call.
    ["[📎 x](.files/../../x)", [{ name: "x", path: ".files/../../x", image: false, width: null }]],
  ])("%j", (text, links) => {
    expect(one(text)).toEqual(links);
  });

  it("gives UTF-16 offsets, counting an emoji as two units", () => {
    const text = "😀 [🎙 a](.files/a.wav) ![b](.files/b.png)";
    const links = parseAttachmentLinks(text);
    expect(links.map((l) => text.slice(l.from, l.to))).toEqual(["[🎙 a](.files/a.wav)", "![b](.files/b.png)"]);
    expect(links[0].from).toBe(3);
  });
});

describe("attachment links written and rewritten", () => {
  it.each([
    [".files/s.PNG", "Screenshot", "![Screenshot](.files/s.PNG)"],
    [".files/m.webm", "memo", "[🎙 memo](.files/m.webm)"],
    [".files/b.pdf", "bill [final]", "[📎 bill final](.files/b.pdf)"],
    [".files/noext", "x", "[📎 x](.files/noext)"],
  ])("%j labelled %j is %j", (path, label, link) => {
    expect(attachmentLinkText(path, label)).toBe(link);
  });

  it.each([
    [160, "![Plan](.files/p.png)"],
    [320, "![Plan|320](.files/p.png)"],
    [560, "![Plan|560](.files/p.png)"],
  ])("width %i", (width, link) => {
    const [parsed] = parseAttachmentLinks("![Plan|320](.files/p.png)");
    expect(imageLinkWithWidth(parsed, width)).toBe(link);
  });

  it.each([
    [".files/a.JPEG", "picture"],
    [".files/a.tiff", "picture"],
    [".files/a.opus", "audio"],
    [".files/a.svg", "file"],
    [".files/png", "file"],
  ] as const)("%j is a %s", (path, kind) => {
    expect(attachmentKind(path)).toBe(kind);
  });
});

describe("onlyAttachmentLinks", () => {
  it.each([
    ["![a](.files/a.png) ![b](.files/b.png)  ", true],
    ["  [📎 a](.files/a.pdf)", true],
    ["![a](.files/a.png) 5", false],
    ["   ", false],
    ["[a](https://x.org)", false],
  ])("%j → %s", (text, only) => {
    expect(onlyAttachmentLinks(text)).toBe(only);
  });
});
