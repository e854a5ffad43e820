// The notes store of a window, rendered through React.
import { useLayoutEffect, useMemo, useState, useSyncExternalStore } from "react";
import { currentPlatform } from "../platform/platform";
import { idleCloud, type NotesCloud } from "./cloudHost";
import { takeLibraryRead } from "./libraryAhead";
import { createNotesStore, type NotesActions, type NotesStore, type NotesStoreHandle } from "./store";

export type NotesStoreView = NotesStore & NotesActions;

function windowEvents() {
  return typeof window === "undefined" || typeof document === "undefined" ? null : { window, document };
}

/**
 * One window's notes library: its state and operations, synced through `cloud` (none: not
 * synced). Create it once, in the window's root.
 */
export function useNotesStore(cloud: NotesCloud = idleCloud): NotesStoreView {
  const [store] = useState<NotesStoreHandle>(() => {
    const platform = currentPlatform();
    return createNotesStore({ platform, cloud, ahead: takeLibraryRead(platform) ?? undefined });
  });
  // Attached before the first paint rather than after it: attaching starts reading the library,
  // whose host calls then run while the page paints its frame.
  useLayoutEffect(() => store.attach(windowEvents()), [store]);
  const state = useSyncExternalStore(store.subscribe, store.getState);
  return useMemo(() => ({ ...store, ...state }), [store, state]);
}
