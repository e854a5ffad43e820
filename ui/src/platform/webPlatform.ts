import type { Unsubscribe } from "./bridge";
import { copyToClipboard } from "./clipboard";
import { localJsonStorage, sessionJsonStorage } from "../model/settings/jsonStorage";
import type { NoteChannel } from "./noteChannel";
import { detectOs } from "./os";
import { libraryMembers, type Platform } from "./platformTypes";
import { loadRates } from "./rates";
import { createWebNotes } from "./webNotes";
import { windowKindFromUrl } from "./windowKind";

const never = (): Unsubscribe => () => {};
const nothing = async (): Promise<void> => {};

function openInNewContext(url: string): void {
  globalThis.open?.(url, "_blank", "noopener");
}

/** The platform object of a plain web page: everything in the page's local storage. */
export function createWebPlatform(channel: NoteChannel | null): Platform {
  const notes = createWebNotes(() => globalThis.localStorage, openInNewContext);
  return {
    name: "web",
    os: detectOs(),
    windowKind: windowKindFromUrl,
    ...libraryMembers(notes, notes),
    showPreview: async () => false,
    previewRequest: async () => null,
    onPreviewRequest: never,
    listTrash: notes.listTrash,
    restoreFromTrash: notes.restoreFromTrash,
    storage: localJsonStorage,
    session: sessionJsonStorage,
    loadRates,
    copyText: copyToClipboard,
    openUrl: async (url) => openInNewContext(url),
    notifyNoteChanged: async (id) => channel?.post(id),
    onNoteChanged: (callback) => channel?.listen(callback) ?? (() => {}),
    onOpenSettings: never,
    onWindowMoved: never,
    onOpenWhatsNew: never,
    appVersion: async () => null,
    onOpenURL: never,
    onCheckForUpdates: never,
    checkForUpdate: async () => null,
    canUninstall: false,
    googleListen: null,
    onGoogleCode: never,
    voice: null,
    cloudStt: null,
    onUninstallRequested: never,
    uninstall: async () => {
      throw new Error("A web page cannot uninstall itself");
    },
    finishUninstall: nothing,
    hideWindow: nothing,
    async setZoom(factor) {
      const root = globalThis.document?.documentElement;
      if (root) root.style.zoom = String(factor);
    },
    setWindowTheme: nothing,
    setTrayVisible: nothing,
    windowFrame: async () => null,
    placeWindow: nothing,
    setAlwaysOnTop: nothing,
    setMenuLabels: nothing,
    setQuickShortcut: nothing,
  };
}
