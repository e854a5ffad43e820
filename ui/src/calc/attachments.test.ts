import { describe, expect, it } from "vitest";
import { attachmentLinksAsLabels, stripAttachmentLinks } from "./attachments";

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
