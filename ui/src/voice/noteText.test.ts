import { describe, expect, it } from "vitest";
import { insertVoiceBlock, recordingTimeLabel, voiceNoteBlock, voiceNoteTitle } from "./noteText";

const PATH = ".files/voice-2026-12-17-10-05-00.m4a";
const LINK = `[🎙 Recording 17 Dec](${PATH})`;
const LABEL = "Recording 17 Dec";

describe("voiceNoteTitle", () => {
  it.each([
    [
      "six words of white-space-separated text",
      "  one two   three four five six seven ",
      "one two three four five six",
    ],
    ["line breaks and tabs between words", "one\ntwo\tthree", "one two three"],
    ["a blank text", " \n\t ", "FALLBACK"],
    ["an empty text", "", "FALLBACK"],
    ["trailing marks", "Hello there!!!", "Hello there"],
    ["only one run of trailing marks", "Wait... what?!…", "Wait... what"],
    ["a text of marks only", "?!", ""],
    // The cut at 40 falls right at the end of the fourth word, which is dropped all the same.
    ["a cut at the end of a word", "aaaaaaaaa bbbbbbbbb ccccccccc dddddddddd ff", "aaaaaaaaa bbbbbbbbb ccccccccc"],
    ["a cut inside the last word", "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd", "aaaaaaaaaa bbbbbbbbbb cccccccccc"],
    ["one 50-letter word", "x".repeat(50), "x".repeat(40)],
    [
      "marks left at the end of a cut",
      "aaaaaaaaaa, bbbbbbbbbb, cccccccccc, dddddddddd",
      "aaaaaaaaaa, bbbbbbbbbb, cccccccccc",
    ],
  ])("%s", (_name, text, title) => {
    expect(voiceNoteTitle(text, "FALLBACK")).toBe(title);
  });

  it("does not cut a character in half", () => {
    const title = voiceNoteTitle("a".repeat(39) + "😀", "FALLBACK");
    expect(title).toBe("a".repeat(39));
  });
});

describe("voiceNoteBlock", () => {
  it.each([
    ["capitalises and collapses spaces", "привет  мир", `Привет мир\n\n[🎙 ${LABEL}](${PATH})\n`],
    ["keeps line breaks", " one\t two\nthree ", `One two\nthree\n\n${LINK}\n`],
    ["gives the link alone for no text", "   ", `${LINK}\n`],
  ])("%s", (_name, text, block) => {
    expect(voiceNoteBlock(text, PATH, LABEL)).toBe(block);
  });

  it("takes brackets out of the label", () => {
    expect(voiceNoteBlock("", PATH, "[x]")).toBe(`[🎙 x](${PATH})\n`);
  });
});

describe("insertVoiceBlock", () => {
  const B = `Hi\n${LINK}`;
  // "|" marks the offset in the document and, in the result, where the cursor ends.
  it.each([
    ["at the end of the document", "abc|", `abc\n${B}\n|`],
    ["into an empty document", "|", `${B}\n|`],
    ["on an empty line inside the document", "a\n|\nb", `a\n${B}|\nb`],
    ["at the start of the last, non-empty line", "a\n|bc", `a\n${B}|\nbc`],
    ["at the start of a line with one after it", "|ab\ncd", `${B}|\nab\ncd`],
    ["at the end of a line that a line break follows", "ab|\ncd", `ab\n${B}|\ncd`],
    ["in the middle of a line", "ab|cd\nef", `ab\n${B}|\ncd\nef`],
    ["at the start of a document that opens with a line break", "|\nx", `${B}|\nx`],
  ])("%s", (_name, marked, expected) => {
    const pos = marked.indexOf("|");
    const doc = marked.replace("|", "");
    const { from, insert, cursor } = insertVoiceBlock(doc, pos, " hi ", PATH, LABEL);
    expect(from).toBe(pos);
    const result = doc.slice(0, from) + insert + doc.slice(from);
    expect(result.slice(0, cursor) + "|" + result.slice(cursor)).toBe(expected);
  });

  it("puts in the link alone when nothing was heard", () => {
    expect(insertVoiceBlock("abc", 3, "", PATH, LABEL)).toEqual({
      from: 3,
      insert: `\n${LINK}\n`,
      cursor: 3 + 1 + LINK.length + 1,
    });
  });
});

describe("recordingTimeLabel", () => {
  const date = new Date(2026, 11, 7, 9, 5);
  it.each([
    ["en", /^Dec 7, 09:05 AM$/],
    ["ru", /^7 дек\.?,? 09:05$/],
  ])("in %s", (language, label) => {
    expect(recordingTimeLabel(language, date)).toMatch(label);
  });
});
