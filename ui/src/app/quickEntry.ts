// What the quick-entry window decides, apart from drawing: its targets, the value
// of the line, the day heading and the append that never loses the note's text.
import { evaluateLines, type CalcEnv } from "../calc";
import { INBOX_ID, appendUnderHeading, ruCollator, type NoteId, type ScanResult } from "../model/notes";
import { WRITE_TRIES, noteFiles, writeChecked, type NoteFileMembers } from "../model/notes/noteFiles";
import type { UiLanguage } from "../model/settings/language";

/** The Inbox first, whether or not its file exists yet; the other notes by the Russian text order. */
export function quickTargets(scan: ScanResult): NoteId[] {
  const others = [...new Set(scan.notes.map((n) => n.id))].filter((id) => id !== INBOX_ID);
  return [INBOX_ID, ...others.sort(ruCollator.compare)];
}

/** The display value of the first line when it calculates to a value; null otherwise. */
export function quickValue(text: string, env: CalcEnv): string | null {
  if (text.trim() === "") return null;
  const first = evaluateLines(text, env)[0];
  return first?.kind === "value" ? first.value : null;
}

/** The day heading in the interface language: "Mon, October 6", "пн, 6 октября". */
export function dayHeading(date: Date, language: UiLanguage): string {
  return new Intl.DateTimeFormat(language, { weekday: "short", day: "numeric", month: "long" }).format(date);
}

/** How often an append reads again because the note changed between its read and its write. */
export const APPEND_TRIES = WRITE_TRIES;

/**
 * Appends the line to the note, under the heading when one is given. A note that
 * cannot be read stops the append (it is never taken for empty); a write that
 * finds the file changed since the read starts over from a new read.
 */
export async function appendToNote(
  platform: NoteFileMembers,
  id: NoteId,
  line: string,
  heading: string | null,
): Promise<void> {
  await writeChecked(
    noteFiles(platform),
    id,
    (disk) => appendUnderHeading(disk.text ?? "", line, heading),
    APPEND_TRIES,
  );
}

/** The failure text: "Could not save: " and the error's message, or the error itself as text. */
export function saveFailure(prefix: string, error: unknown): string {
  return `${prefix}: ${error instanceof Error ? error.message : String(error)}`;
}
