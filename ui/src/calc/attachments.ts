/**
 * Text helpers for attachment links: Markdown links and images that point into
 * the notes folder's ".files/" attachments folder. The calculator drops them
 * from a line's expression; plain copies and search show them as short labels.
 */

// An optional "!", "[", a label without "]", "](", a path under ".files/"
// without ")" or white space, ")". Neither part can backtrack into the other,
// so long lines stay linear.
const ATTACHMENT_LINK = /(!?)\[([^\]]*)\]\((\.files\/[^)\s]*)\)/g;

const AUDIO_EXTENSION = /\.(?:wav|m4a|mp3|aac|ogg|oga|opus|webm|flac)$/i;

/** The text without attachment links and without white space at its end. */
export function stripAttachmentLinks(text: string): string {
  const stripped = text.includes("(.files/") ? text.replace(ATTACHMENT_LINK, "") : text;
  return stripped.trimEnd();
}

/** The text with each attachment link replaced by a short label: 🖼, 🎙 or 📎 and the link's label. */
export function attachmentLinksAsLabels(text: string): string {
  if (!text.includes("(.files/")) return text;
  return text.replace(ATTACHMENT_LINK, (_whole, bang: string, label: string, path: string) => {
    if (bang === "!") return "🖼 " + label.replace(/\|\s*\d*\s*$/, "");
    const sign = AUDIO_EXTENSION.test(path) ? "🎙 " : "📎 ";
    return sign + label.replace(/^(?:📎|🎙)\s*/u, "");
  });
}
