// Prepares the notes search in the background once the library is there, so the
// first search is as quick as the ones after it.
import { useEffect } from "react";
import { prepareSearch, type NoteId, type NoteValues } from "../model/notes";

/** Work per slice: half a frame, leaving the other half to the frame's own work. */
const SLICE_MS = 8;
/** The preparation waits this long after a change, so start-up and typing go first. */
const START_DELAY_MS = 300;

/** Prepares `searchNotes` for these notes in slices while `active`; a newer library restarts it. */
export function useSearchPreparation(library: NoteValues<string>, order: readonly NoteId[], active: boolean): void {
  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout>;
    const slice = () => {
      const end = performance.now() + SLICE_MS;
      if (!prepareSearch(library, order, () => performance.now() >= end)) timer = setTimeout(slice, 0);
    };
    timer = setTimeout(slice, START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [library, order, active]);
}
