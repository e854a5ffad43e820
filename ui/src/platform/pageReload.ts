/**
 * The desktop host loads a window's page again when the page's process has died, with this
 * query parameter added, so that the notes window can tell the user once. The store brings
 * back what was saved (notes, open tabs, the open note) as at any start; edits typed within
 * the save delay before the crash were never sent and are lost.
 */
export const RELOADED_PARAM = "reloaded";

/** True when this page was loaded again after its process died. */
export function wasReloadedAfterCrash(search: string = globalThis.location?.search ?? ""): boolean {
  return new URLSearchParams(search).has(RELOADED_PARAM);
}
