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

type AttachmentLink = { from: number; to: number; image: boolean; label: string; path: string };

/**
 * Every attachment link, left to right, as the pattern above would match them.
 * Found from each "](.files/" backwards rather than by a pattern that tries every
 * "[": on a long line full of brackets that would take quadratic time.
 */
function attachmentLinks(text: string): AttachmentLink[] {
  const links: AttachmentLink[] = [];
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

function replaceLinks(text: string, replace: (link: AttachmentLink) => string): string {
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
