import { subscribe, type QuilletShell, type Unsubscribe } from "./bridge";
import { base64ToBytes } from "./base64";
import { copyToClipboard } from "./clipboard";
import { hostInvoke } from "./hostCommands";
import { createHostNotes } from "./hostNotes";
import { localJsonStorage, sessionJsonStorage, stopStorageWrites } from "../model/settings/jsonStorage";
import { detectOs } from "./os";
import {
  libraryMembers,
  type GoogleCodePayload,
  type Platform,
  type PreviewPayload,
  type UpdateHandle,
  type VoiceBridge,
} from "./platformTypes";
import { loadRates } from "./rates";
import { windowKindFromLabel } from "./windowKind";

/** The `name` of the desktop host's platform; the web page's is "web". */
export const HOST_PLATFORM_NAME = "desktop";

function voiceBridge(shell: QuilletShell): VoiceBridge {
  const invoke = hostInvoke(shell);
  return {
    start: (language, keepPcm) => invoke("voice_start", { language, keepPcm }),
    async stop() {
      const result = await invoke("voice_stop");
      return { text: result.text, data: base64ToBytes(result.data), pcm: result.pcm };
    },
    cancel: () => invoke("voice_cancel"),
    onText: (callback) => subscribe(shell, "voice-text", (text) => callback(text as string)),
    onLevel: (callback) => subscribe(shell, "voice-level", (level) => callback(level as number)),
  };
}

/** The platform object inside the desktop host: every member goes through the host's bridge object. */
/**
 * What the native host can do beyond the common commands. A feature the host does not implement
 * is off, so the UI shows no control for it that could only fail.
 */
export interface HostFeatures {
  recording: boolean;
  uninstall: boolean;
}

export const currentHostFeatures: HostFeatures = { recording: true, uninstall: true };

export function createHostPlatform(shell: QuilletShell, features: HostFeatures = currentHostFeatures): Platform {
  const invoke = hostInvoke(shell);
  const notes = createHostNotes(
    (cmd, args) => shell.invoke(cmd, args),
    (path) => shell.readFile(path),
    (path, bytes) => shell.writeFile(path, bytes),
  );
  const payloadLess = (event: string, target?: string) => (callback: () => void) =>
    subscribe(shell, event, () => callback(), target);

  return {
    name: HOST_PLATFORM_NAME,
    os: detectOs(),
    windowKind: () => windowKindFromLabel(shell.label),
    ...libraryMembers(notes, {
      storeGet: (key, secret) => invoke("store_get", { key, secret }),
      async storeSet(key, value, secret) {
        await invoke("store_set", { key, value, secret });
      },
    }),
    async showPreview(payload) {
      await invoke("show_preview", { payload });
      return true;
    },
    previewRequest: () => invoke("preview_payload"),
    onPreviewRequest: (callback) => subscribe(shell, "preview-open", (payload) => callback(payload as PreviewPayload)),
    listTrash: notes.listTrash,
    restoreFromTrash: notes.restoreFromTrash,
    storage: localJsonStorage,
    session: sessionJsonStorage,
    loadRates,
    copyText: copyToClipboard,
    // WebKitGTK hands the page no file for a picture on the clipboard: the host reads it.
    clipboardImage:
      shell.label === "main"
        ? async () => {
            const png = await invoke("read_clipboard_image");
            return png === null ? null : base64ToBytes(png);
          }
        : null,
    async openUrl(url) {
      await invoke("opener|open_url", { url });
    },
    notifyNoteChanged: (id) => shell.emit("note-changed", id),
    onNoteChanged: (callback) =>
      subscribe(shell, "note-changed", (id) => {
        if (typeof id === "string") callback(id);
      }),
    onOpenSettings: payloadLess("open-settings"),
    onWindowMoved(callback) {
      const moved = subscribe(shell, "window:moved", () => callback(), shell.label);
      const resized = subscribe(shell, "window:resized", () => callback(), shell.label);
      return () => {
        moved();
        resized();
      };
    },
    onOpenWhatsNew: payloadLess("open-whats-new"),
    appVersion: () => invoke("app|version"),
    onOpenURL(callback) {
      let ended = false;
      const deliver = (urls: unknown, atStart: boolean) => {
        if (ended || !Array.isArray(urls)) return;
        for (const url of urls) if (typeof url === "string") callback(url, atStart);
      };
      invoke("deep_link|get_current").then(
        (urls) => deliver(urls, true),
        () => {},
      );
      const unsubscribe = subscribe(shell, "deep-link://new-url", (urls) => deliver(urls, false));
      // Ending the subscription also drops the start-up URLs if their answer is still on its way.
      return () => {
        ended = true;
        unsubscribe();
      };
    },
    onCheckForUpdates: payloadLess("check-updates"),
    async checkForUpdate(english) {
      const found = await invoke("updater|check");
      if (!found) return null;
      const update: UpdateHandle = {
        version: found.version,
        notes: english && typeof found.notesEn === "string" ? found.notesEn : (found.notes ?? ""),
        async install() {
          await invoke("updater|install");
          await invoke("process|restart");
        },
      };
      return update;
    },
    canUninstall: features.uninstall,
    googleListen: (title, text) => invoke("google_listen", { title, text }),
    onGoogleCode: (callback) => subscribe(shell, "google-code", (payload) => callback(payload as GoogleCodePayload)),
    voice: features.recording ? voiceBridge(shell) : null,
    cloudStt: (args) => invoke("cloud_stt", { ...args }),
    onUninstallRequested(callback): Unsubscribe {
      if (shell.label !== "main") return () => {};
      return subscribe(shell, "uninstall", () => callback(), "main");
    },
    async uninstall(keepData) {
      const outcome = await invoke("uninstall_app", { keepData });
      if (!keepData && outcome.place !== "notInstalled") {
        // No later write of any window part may bring the removed data back.
        stopStorageWrites();
        for (const area of [() => globalThis.localStorage, () => globalThis.sessionStorage]) {
          try {
            area()?.clear();
          } catch {
            // The host removes the storage files as well.
          }
        }
      }
      return outcome;
    },
    async finishUninstall() {
      await invoke("finish_uninstall");
    },
    async hideWindow() {
      await invoke("window|hide");
    },
    async setZoom(factor) {
      await invoke("webview|set_zoom", { factor });
    },
    async setWindowTheme(theme) {
      await invoke("window|set_theme", { theme });
    },
    async setTrayVisible(visible) {
      await invoke("set_tray_visible", { visible });
    },
    windowFrame: () => invoke("window_frame").catch(() => null),
    async placeWindow(place) {
      await invoke("place_window", { place });
    },
    async setAlwaysOnTop(on) {
      await invoke("set_on_top", { on });
    },
    async setMenuLabels(labels, fileChooser) {
      await invoke("set_menu_labels", fileChooser ? { labels, fileChooser } : { labels });
    },
    async setQuickShortcut(accelerator) {
      await invoke("set_quick_shortcut", { accelerator });
    },
    async holdKeyboard(hold) {
      await invoke(hold ? "window|grab_keyboard" : "window|ungrab_keyboard");
    },
  };
}
