import type { ActionContext } from "./actions";

/** A context whose every member does nothing, with the given members in their place. */
export function actionContext(members: Partial<ActionContext> = {}): ActionContext {
  const none = () => undefined;
  return {
    searchNotes: none,
    newNote: none,
    showQuickOpen: none,
    toggleSettings: none,
    closeTab: none,
    zoom: none,
    format: none,
    showHistory: none,
    checkForUpdates: none,
    uninstall: none,
    dictate: none,
    ...members,
  };
}
