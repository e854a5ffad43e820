/**
 * Turning a dictation into note text: the name of a new voice note, the text of one, the
 * block that goes in at the cursor, and the short time label of a recording.
 */
import { attachmentLinkText } from "../calc/attachments";

const TITLE_WORDS = 6;
const TITLE_LENGTH = 40;
const TRAILING_MARKS = /[.,;:!?\u2026]+$/u;

/** The first words of the text as a note name, or the fallback when there are none. */
export function voiceNoteTitle(text: string, fallback: string): string {
  const words = text
    .trim()
    .split(/\s+/u)
    .filter((word) => word !== "");
  let title = words.slice(0, TITLE_WORDS).join(" ");
  if (title === "") return fallback;
  if (title.length > TITLE_LENGTH) {
    let cut = title.slice(0, TITLE_LENGTH);
    // A cut between the halves of a surrogate pair would leave half a character in the file name.
    if (/[\uD800-\uDBFF]$/u.test(cut)) cut = cut.slice(0, -1);
    const lastSpace = cut.search(/\s+\S*$/u);
    title = lastSpace > 0 ? cut.slice(0, lastSpace) : cut;
  }
  return title.replace(TRAILING_MARKS, "");
}

/** The dictated text tidied: spaces and tabs collapsed, line breaks kept, a capital first letter. */
function cleanDictation(text: string): string {
  const tidy = text.trim().replace(/[ \t]+/gu, " ");
  return tidy === "" ? "" : tidy[0].toLocaleUpperCase() + tidy.slice(1);
}

/** The whole text of a new voice note: the dictation, a blank line, the recording's link. */
export function voiceNoteBlock(text: string, path: string, label: string): string {
  const said = cleanDictation(text);
  const link = attachmentLinkText(path, label);
  return said === "" ? `${link}\n` : `${said}\n\n${link}\n`;
}

export interface VoiceInsertion {
  from: number;
  insert: string;
  cursor: number;
}

/**
 * The dictation and its link put in at `pos` on lines of their own: the line is split where
 * needed, and the cursor ends right after the link (past the final line break at the end of
 * the document, so typing goes on below the block).
 */
export function insertVoiceBlock(doc: string, pos: number, text: string, path: string, label: string): VoiceInsertion {
  const said = cleanDictation(text);
  const link = attachmentLinkText(path, label);
  const block = said === "" ? link : `${said}\n${link}`;
  const lineStart = pos === 0 ? 0 : doc.lastIndexOf("\n", pos - 1) + 1;
  const nextBreak = doc.indexOf("\n", pos);
  const lineEnd = nextBreak === -1 ? doc.length : nextBreak;
  const before = pos > lineStart ? "\n" : "";
  const after = pos < lineEnd || lineEnd === doc.length ? "\n" : "";
  const cursor = pos + before.length + block.length + (pos === doc.length ? after.length : 0);
  return { from: pos, insert: before + block + after, cursor };
}

/** A short local date and time ("17 Dec, 14:05"), in the conventions of the language's locale. */
export function recordingTimeLabel(language: string, date: Date = new Date()): string {
  return new Intl.DateTimeFormat(language, {
    day: "numeric",
    month: "short",
    hour: "2-digit",
    minute: "2-digit",
  }).format(date);
}
