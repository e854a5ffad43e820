/** The folder of attachments at the top of the notes root. */
export const attachmentsFolder = ".files";

/**
 * The host's refusal of an attachment too large to read into a window (past 64 MiB): the note
 * shows such a picture as a file to open instead.
 */
export const ATTACHMENT_TOO_LARGE = "attachment too large to show";

export const isAttachmentTooLarge = (error: unknown): boolean => error === ATTACHMENT_TOO_LARGE;

/** UTC time as year-month-day-hour-minute-second joined by "-": 2025-03-07-14-05-09. */
export function fileStamp(time: Date): string {
  return time.toISOString().slice(0, 19).replace("T", "-").replace(/:/g, "-");
}

/** The stored file name of an attachment: time stamp, "-", the file's own name cleaned. */
export function attachmentFileName(name: string, time: Date = new Date()): string {
  const cleaned =
    name
      .normalize("NFC")
      .replace(/[^\p{L}\p{N}._-]+/gu, "-")
      .replace(/-+/g, "-")
      .replace(/^-|-$/g, "") || "file";
  return `${fileStamp(time)}-${cleaned}`;
}

/**
 * The n-th alternative (n ≥ 2) of a stored attachment name, for two files of the same cleaned name
 * saved within one second: the stamp stays at the front and the extension at the end, so the kind
 * of the file is still read from its name. "…-image.png" gives "…-image-2.png".
 */
export function numberedAttachmentName(fileName: string, n: number): string {
  // The stamp holds no dot, so the last dot, if any, starts the extension.
  const dot = fileName.lastIndexOf(".");
  return dot > 0 ? `${fileName.slice(0, dot)}-${n}${fileName.slice(dot)}` : `${fileName}-${n}`;
}

const AUDIO_TYPES: Record<string, string> = {
  wav: "audio/wav",
  m4a: "audio/mp4",
  mp3: "audio/mpeg",
  ogg: "audio/ogg",
  webm: "audio/webm",
  flac: "audio/flac",
};

/** The MIME type of an audio attachment by its last extension; "" for everything else. */
export function audioMimeType(path: string): string {
  const dot = path.lastIndexOf(".");
  if (dot < 0 || dot < path.lastIndexOf("/")) return "";
  return AUDIO_TYPES[path.slice(dot + 1).toLowerCase()] ?? "";
}

// Types a browser shows in a tab of the page's own origin without running anything of the file:
// never HTML or SVG, whose scripts would run with the page's rights.
const VIEWABLE_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  bmp: "image/bmp",
  avif: "image/avif",
  pdf: "application/pdf",
  txt: "text/plain;charset=utf-8",
  wav: "audio/wav",
  m4a: "audio/mp4",
  mp3: "audio/mpeg",
  aac: "audio/aac",
  ogg: "audio/ogg",
  oga: "audio/ogg",
  opus: "audio/ogg",
  flac: "audio/flac",
  webm: "video/webm",
  mp4: "video/mp4",
  ogv: "video/ogg",
};

/**
 * The type under which a stored attachment may be shown in a browser tab, by its last extension;
 * null for everything else, which is only ever downloaded.
 */
export function viewableType(path: string): string | null {
  const dot = path.lastIndexOf(".");
  if (dot < 0 || dot < path.lastIndexOf("/")) return null;
  return VIEWABLE_TYPES[path.slice(dot + 1).toLowerCase()] ?? null;
}
