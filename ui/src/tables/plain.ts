/** Plain-text forms of single note lines: list prefixes and the display text of a line. */
import { attachmentLinksAsLabels } from "../calc/attachments";
import { removeLineMarkers, replaceRefTokens } from "../calc/lines";

/** The list marker at the start of a line; offsets in UTF-16 code units from the line start. */
export interface ListItemPrefix {
  indent: number;
  /** The item number of an ordered item, null for a bullet. */
  number: number | null;
  delimiter: "." | ")" | null;
  numberEnd: number;
  contentStart: number;
  /** null without a checkbox. */
  checked: boolean | null;
  textStart: number;
}

/** Turns one line of notes Markdown into plain text; calculation lines are left as they are. */
export type PlainRenderer = (line: string, calculation: boolean) => string;

const listItem = /^([ \t]*)(?:[-*+]|(\d+)([.)]))[ \t]+(\[([ xX])\][ \t]+)?/;

export function parseListItem(line: string): ListItemPrefix | null {
  const m = listItem.exec(line);
  if (!m) return null;
  const indent = m[1].length;
  const digits = m[2];
  const box = m[5];
  const textStart = m[0].length;
  const contentStart = textStart - (m[4]?.length ?? 0);
  return {
    indent,
    number: digits === undefined ? null : Number(digits),
    delimiter: digits === undefined ? null : (m[3] as "." | ")"),
    numberEnd: indent + (digits?.length ?? 0),
    contentStart,
    checked: box === undefined ? null : box !== " ",
    textStart,
  };
}

export const defaultPlainText: PlainRenderer = (line, calculation) => {
  if (calculation) return line;
  let text = line;
  const item = parseListItem(text);
  if (item && item.number === null && item.checked !== null) {
    text = text.slice(0, item.indent) + (item.checked ? "☑" : "☐") + " " + text.slice(item.textStart);
  }
  text = text.replace(/^\s*#{1,6}\s+/, "");
  // "**" between two digits is arithmetic, not a marker.
  return text.replace(/\*\*|__|~~|`/g, (mark, at: number) =>
    mark === "**" && /\d/.test(text.charAt(at - 1)) && /\d/.test(text.charAt(at + 2)) ? mark : "",
  );
};

export interface DisplayLineOptions {
  plain?: PlainRenderer;
  calculation?: boolean;
}

/** One line as plain text: markers gone, references as titles, attachments as labels. */
export function displayLineText(
  body: string,
  titleOf: (id: number) => string,
  options: DisplayLineOptions = {},
): string {
  const { plain = defaultPlainText, calculation = false } = options;
  const withTitles = replaceRefTokens(removeLineMarkers(body), titleOf);
  return plain(attachmentLinksAsLabels(withTitles), calculation).trimEnd();
}
