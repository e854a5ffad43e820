// The notes store's side of note sync; the contract itself is in the model.
import type { NotesCloud } from "../model/notes/cloudHost";

export type { CloudDocs, CloudHost, NotesCloud } from "../model/notes/cloudHost";

/** Stands in for the cloud controller while a window has none: does nothing. */
export const idleCloud: NotesCloud = Object.freeze({
  start: () => {},
  stop: () => {},
  soon: () => {},
  sync: () => {},
});
