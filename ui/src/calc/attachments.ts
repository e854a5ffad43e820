/**
 * Text helpers for attachment links: Markdown links and images that point into
 * the notes folder's ".files/" attachments folder. The calculator drops them
 * from a line's expression; plain copies and search show them as short labels.
 *
 * A link is an optional "!", "[", a label without "]", "](", a path that begins
 * with ".files/" and holds neither ")" nor white space, then ")".
 */

const OPENING = "](.files/";
const WHITE = /\s/;
const AUDIO_EXTENSION = /\.(?:wav|m4a|mp3|aac|ogg|oga|opus|webm|flac)$/i;
const PICTURE_EXTENSION = /\.(?:png|jpg|jpeg|gif|webp|heic|bmp|tif|tiff)$/i;

type FoundLink = { from: number; to: number; image: boolean; label: string; path: string };

export type AttachmentKind = "picture" | "audio" | "file";

/** What an attachment is, by its path's extension in any letter case. */
export function attachmentKind(path: string): AttachmentKind {
  if (PICTURE_EXTENSION.test(path)) return "picture";
  return AUDIO_EXTENSION.test(path) ? "audio" : "file";
}

/** An attachment link found in a text; offsets are UTF-16 positions in it. */
export interface AttachmentLink {
  from: number;
  to: number;
  /** The label without a width suffix ("|320") and without a leading 📎 or 🎙 and its white space. */
  name: string;
  path: string;
  /** The link begins with "!". */
  image: boolean;
  /** The digits after the label's last "|", or null. */
  width: number | null;
}

/** The widths a picture can be shown at, smallest first; the first is the default. */
export const imageWidths = [
  { width: 160, label: "S" },
  { width: 320, label: "M" },
  { width: 560, label: "L" },
] as const;

export const defaultImageWidth = imageWidths[0].width;

const WIDTH_SUFFIX = /\|(\d+)$/;
const LEADING_SIGN = /^(?:📎|🎙)\s*/u;

/**
 * Every attachment link, left to right, as the pattern above would match them.
 * Found from each "](.files/" backwards rather than by a pattern that tries every
 * "[": on a long line full of brackets that would take quadratic time.
 */
function attachmentLinks(text: string): FoundLink[] {
  const links: FoundLink[] = [];
  let searchFrom = 0;
  let previousEnd = 0;
  for (let at = text.indexOf(OPENING); at >= 0; at = text.indexOf(OPENING, searchFrom)) {
    searchFrom = at + 1;
    let end = at + 2;
    while (end < text.length && text[end] !== ")" && !WHITE.test(text[end])) end++;
    if (text[end] !== ")") continue;
    // The label runs back to the first "[" after the last "]" (labels hold no "]").
    const labelFloor = Math.max(text.lastIndexOf("]", at - 1) + 1, previousEnd);
    const open = text.indexOf("[", labelFloor);
    if (open < 0 || open >= at) continue;
    const image = open > previousEnd && text[open - 1] === "!";
    const from = image ? open - 1 : open;
    links.push({ from, to: end + 1, image, label: text.slice(open + 1, at), path: text.slice(at + 2, end) });
    previousEnd = end + 1;
    searchFrom = end + 1;
  }
  return links;
}

function replaceLinks(text: string, replace: (link: FoundLink) => string): string {
  if (!text.includes(OPENING)) return text;
  let out = "";
  let kept = 0;
  for (const link of attachmentLinks(text)) {
    out += text.slice(kept, link.from) + replace(link);
    kept = link.to;
  }
  return out + text.slice(kept);
}

/** The text without attachment links and without white space at its end. */
export function stripAttachmentLinks(text: string): string {
  return replaceLinks(text, () => "").trimEnd();
}

/** The text with each attachment link replaced by a short label: 🖼, 🎙 or 📎 and the link's label. */
export function attachmentLinksAsLabels(text: string): string {
  return replaceLinks(text, ({ image, label, path }) => {
    if (image) return "🖼 " + label.replace(/\|\s*\d*\s*$/, "");
    const sign = AUDIO_EXTENSION.test(path) ? "🎙 " : "📎 ";
    return sign + label.replace(/^(?:📎|🎙)\s*/u, "");
  });
}

/** Every attachment link of the text, in text order. */
export function parseAttachmentLinks(text: string): AttachmentLink[] {
  if (!text.includes(OPENING)) return [];
  return attachmentLinks(text).map(({ from, to, image, label, path }) => {
    const suffix = WIDTH_SUFFIX.exec(label);
    const bare = suffix ? label.slice(0, suffix.index) : label;
    return { from, to, image, path, name: bare.replace(LEADING_SIGN, ""), width: suffix ? Number(suffix[1]) : null };
  });
}

/** The link written for a stored attachment; "[" and "]" are taken out of the label. */
export function attachmentLinkText(path: string, label: string): string {
  const clean = label.replace(/[[\]]/g, "");
  switch (attachmentKind(path)) {
    case "picture":
      return `![${clean}](${path})`;
    case "audio":
      return `[🎙 ${clean}](${path})`;
    default:
      return `[📎 ${clean}](${path})`;
  }
}

/** A picture link shown at the given width; the default width is written without a suffix. */
export function imageLinkWithWidth(link: Pick<AttachmentLink, "name" | "path">, width: number): string {
  const suffix = width === defaultImageWidth ? "" : `|${width}`;
  return `![${link.name}${suffix}](${link.path})`;
}

/** The text holds at least one attachment link and nothing else but white space. */
export function onlyAttachmentLinks(text: string): boolean {
  const links = parseAttachmentLinks(text);
  return links.length > 0 && stripAttachmentLinks(text).trim() === "";
}
