// The host's commands and shell operations that the platform calls, each with its arguments and
// its answer, so a call is checked where it is written instead of cast where it is answered.
import type { QuilletShell } from "./bridge";
import type {
  CloudSttArgs,
  CloudSttResult,
  FileChooserLabels,
  Frame,
  MenuLabels,
  Place,
  PreviewPayload,
  UninstallOutcome,
} from "./platformTypes";

export interface UpdateFound {
  version: string;
  notes?: string | null;
  notesEn?: string | null;
}

/** Each command: `[arguments, answer]`; `undefined` arguments are sent as none. */
export interface HostCommandMap {
  store_get: [{ key: string; secret: boolean }, string | null];
  store_set: [{ key: string; value: string | null; secret: boolean }, null];
  show_preview: [{ payload: PreviewPayload }, null];
  preview_payload: [undefined, PreviewPayload | null];
  google_listen: [{ title: string; text: string }, number];
  cloud_stt: [CloudSttArgs, CloudSttResult];
  voice_start: [{ language: string; keepPcm: boolean }, boolean];
  voice_stop: [undefined, { text: string; data: string; pcm: string | null }];
  voice_cancel: [undefined, null];
  uninstall_app: [{ keepData: boolean }, UninstallOutcome];
  finish_uninstall: [undefined, null];
  set_tray_visible: [{ visible: boolean }, null];
  window_frame: [undefined, Frame];
  place_window: [{ place: Place }, null];
  set_on_top: [{ on: boolean }, null];
  set_menu_labels: [{ labels: MenuLabels; fileChooser?: FileChooserLabels }, null];
  set_quick_shortcut: [{ accelerator: string }, null];
  read_clipboard_image: [undefined, string | null];
  "opener|open_url": [{ url: string }, null];
  "app|version": [undefined, string];
  "deep_link|get_current": [undefined, unknown];
  "updater|check": [undefined, UpdateFound | null];
  "updater|install": [undefined, null];
  "process|restart": [undefined, null];
  "window|hide": [undefined, null];
  "window|grab_keyboard": [undefined, null];
  "window|ungrab_keyboard": [undefined, null];
  "webview|set_zoom": [{ factor: number }, null];
  "window|set_theme": [{ theme: "light" | "dark" | null }, null];
}

export type HostCommand = keyof HostCommandMap;
type ArgsOf<K extends HostCommand> = HostCommandMap[K][0];
type AnswerOf<K extends HostCommand> = HostCommandMap[K][1];

export type HostInvoke = <K extends HostCommand>(
  cmd: K,
  ...args: ArgsOf<K> extends undefined ? [] : [ArgsOf<K>]
) => Promise<AnswerOf<K>>;

/** The shell's `invoke`, typed by the command map. The host's answer is trusted to match it. */
export function hostInvoke(shell: QuilletShell): HostInvoke {
  return ((cmd: string, args?: object) => shell.invoke(cmd, args as Record<string, unknown> | undefined)) as HostInvoke;
}
