import type { Unsubscribe } from "./bridge";
import { copyToClipboard } from "./clipboard";
import { localJsonStorage, sessionJsonStorage } from "../model/settings/jsonStorage";
import type { NoteChannel } from "./noteChannel";
import { detectOs } from "./os";
import { libraryMembers, type Platform } from "./platformTypes";
import { loadRates } from "./rates";
import { createWebNotes, type FileOpener } from "./webNotes";
import { windowKindFromUrl } from "./windowKind";

const never = (): Unsubscribe => () => {};
const nothing = async (): Promise<void> => {};

function openInNewContext(url: string): void {
  globalThis.open?.(url, "_blank", "noopener");
}

// Long enough for a new tab or a download to have read the object URL; its bytes are freed after.
const OBJECT_URL_LIFE_MS = 60_000;

function objectUrl(bytes: Uint8Array, type: string): string {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFE_MS);
  return url;
}

// Browsers show no data: URL in a new tab, so stored files go out as object URLs.
const fileOpener: FileOpener = {
  show: (bytes, type) => openInNewContext(objectUrl(bytes, type)),
  download(bytes, name) {
    const link = document.createElement("a");
    link.href = objectUrl(bytes, "application/octet-stream");
    link.download = name;
    link.rel = "noopener";
    link.click();
  },
};

/** The platform object of a plain web page: everything in the page's local storage. */
export function createWebPlatform(channel: NoteChannel | null): Platform {
  const notes = createWebNotes(() => globalThis.localStorage, fileOpener);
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
    clipboardImage: null,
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
    holdKeyboard: nothing,
  };
}
