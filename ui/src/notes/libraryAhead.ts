// The notes window's first read of its library, started as its page boots: the host answers the
// scan and the reads while React renders the window, and the window's store takes the read.
import { readLibrary } from "./store";
import type { LibraryRead, NotesPlatform } from "./storeTypes";

let ahead: { platform: NotesPlatform; read: LibraryRead } | null = null;

/** Starts reading the library of this page's notes window, once. */
export function startLibraryRead(platform: NotesPlatform): void {
  ahead ??= { platform, read: readLibrary(platform) };
}

/** The read started for this platform, once; null when none was started (or it was taken). */
export function takeLibraryRead(platform: NotesPlatform): LibraryRead | null {
  if (ahead === null || ahead.platform !== platform) return null;
  const { read } = ahead;
  ahead = null;
  return read;
}
