import { en } from "./en";
import { withExamples, type TextOverrides } from "./overrides";

/** English wording on Linux: Ctrl and Alt keys, the system tray, the package manager. */
export const linuxEn: TextOverrides = {
  settings: {
    pinOnTopHint: "And on every desktop",
    tray: "Icon in the system tray",
    shortcutsHint: "Click a shortcut and press a new one, with Ctrl or Alt. Esc cancels.",
  },
  editor: {
    linkHint: "Link (Ctrl-click a link to open it)",
    removeRecording: "Remove the recording from the note (Ctrl+Z brings it back)",
    openInApp: "Open in the default app",
  },
  help: {
    groups: withExamples(en.help.groups, { "⌥ + drag a number": "Alt + drag a number", "⌘P": "Ctrl+P" }),
  },
  voice: {
    recordingOnly:
      "Speech recognition isn’t available (on this computer it works for English only) — only the recording will be kept.",
    errors: {
      mic_denied:
        "No access to the microphone. Check that it isn’t blocked or muted in the system’s sound settings, then try again.",
    },
  },
  uninstall: {
    setting: "Remove Quillet from this computer",
    done: "Done — Quillet is gone from this computer. Thank you!",
    dragToTrash:
      "The app couldn’t be moved to the Trash. Its folder will open after quitting — move it to the Trash yourself.",
    trashByHand:
      "The app couldn’t be moved to the Trash — find the Quillet folder in the file manager and move it to the Trash yourself.",
    fromDiskImage:
      "Quillet is installed for all users of this computer, so the app itself stays — remove it with the package manager (or ask the administrator).",
    translocated:
      "The app isn’t running from its install folder. Find Quillet in the file manager and move it to the Trash yourself.",
  },
};
