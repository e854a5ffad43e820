import { useEffect } from "react";
import { matchesBinding, type KeyPress, type ShortcutBindings } from "../model/settings/shortcuts";
import { useLatest } from "../kit/useLatest";
import { currentPlatform } from "../platform/platform";

/** What a key press of the window's own shortcuts looks at. */
export type WindowKeyPress = KeyPress;

export type ZoomStep = 1 | -1 | 0;

function commandKey(e: WindowKeyPress, os: string): boolean {
  return os === "mac" ? e.metaKey : e.ctrlKey;
}

/** The zoom step of a key press: in, out, back to normal, or null for no zoom key. */
export function zoomKey(e: WindowKeyPress, os: string = currentPlatform().os): ZoomStep | null {
  if (!commandKey(e, os) || e.altKey) return null;
  switch (e.code) {
    case "Equal":
    case "NumpadAdd":
      return 1;
    case "Minus":
    case "NumpadSubtract":
      return -1;
    case "Digit0":
    case "Numpad0":
      return e.shiftKey ? null : 0;
    default:
      return null;
  }
}

/** The window actions a binding can call, in the order their bindings are tried. */
export const windowBindingActions = ["search", "newNote", "quickOpen", "settings"] as const;
export type WindowBindingAction = (typeof windowBindingActions)[number];

export type WindowShortcut =
  { kind: "zoom"; step: ZoomStep } | { kind: "closeTab" } | { kind: "binding"; action: WindowBindingAction };

/** Which window shortcut a key press is, if any. */
export function windowShortcut(
  e: WindowKeyPress,
  bindings: Pick<ShortcutBindings, WindowBindingAction>,
  settingsOpen: boolean,
  os: string = currentPlatform().os,
): WindowShortcut | null {
  const step = zoomKey(e, os);
  if (step !== null) return { kind: "zoom", step };
  if (commandKey(e, os) && e.code === "KeyW" && !e.shiftKey && !e.altKey) return { kind: "closeTab" };
  const candidates: readonly WindowBindingAction[] = settingsOpen ? ["settings"] : windowBindingActions;
  const action = candidates.find((a) => matchesBinding(e, bindings[a], os === "mac"));
  return action ? { kind: "binding", action } : null;
}

export type WindowActions = Record<WindowBindingAction | "closeTab", () => void> & {
  zoom: (step: ZoomStep) => void;
};

/**
 * The window's keydown handler, installed once; it reads the latest bindings,
 * actions and settings state, so it always acts on what is shown now.
 */
export function useWindowShortcuts(
  bindings: Pick<ShortcutBindings, WindowBindingAction>,
  actions: WindowActions,
  settingsOpen: boolean,
): void {
  const latest = useLatest({ bindings, actions, settingsOpen });

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const { bindings, actions, settingsOpen } = latest.current;
      const shortcut = windowShortcut(e, bindings, settingsOpen);
      if (!shortcut) return;
      e.preventDefault();
      if (shortcut.kind === "zoom") actions.zoom(shortcut.step);
      else if (shortcut.kind === "closeTab") actions.closeTab();
      else actions[shortcut.action]();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [latest]);
}
