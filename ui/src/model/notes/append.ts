// Appending a line to a note, as quick entry and the phone keypad do.

/** The text with the line appended on a line of its own. */
export function appendLine(text: string, line: string): string {
  if (text === "") return line;
  return text.endsWith("\n") ? text + line : `${text}\n${line}`;
}

const HEADING = /^#{1,6}\s/;

/**
 * The text with the line appended under "### heading". Lines entered on one day
 * gather under that day's heading as long as no other heading follows it.
 */
export function appendUnderHeading(text: string, line: string, heading?: string | null): string {
  if (!heading) return appendLine(text, line);
  const headingLine = `### ${heading}`;
  const lastHeading = text
    .split(/\r\n?|\n/)
    .filter((l) => HEADING.test(l))
    .pop();
  if (lastHeading !== undefined && lastHeading.trim() === headingLine) return appendLine(text, line);
  const before = text.trim() === "" ? "" : `${text.replace(/[\r\n]+$/, "")}\n\n`;
  return `${before}${headingLine}\n${line}`;
}
