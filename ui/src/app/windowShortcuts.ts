import { useEffect } from "react";
import {
  actionRecord,
  actionTable,
  type ActionContext,
  type ActionId,
  type ActionState,
  type ZoomStep,
} from "../model/actions";
import { matchesBinding, type KeyPress, type ShortcutBindings } from "../model/settings/shortcuts";
import { useLatest } from "../kit/useLatest";
import { currentPlatform } from "../platform/platform";

export type { ZoomStep };

/** What a key press of the window's own shortcuts looks at. */
export type WindowKeyPress = KeyPress;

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

/** The window's actions with keys the user may change, in the order their bindings are tried. */
export type WindowBindingAction = Extract<(typeof actionTable)[number], { scope: "window"; assignable: true }>["id"];
export const windowBindingActions: readonly WindowBindingAction[] = actionTable
  .filter((a) => a.scope === "window" && a.assignable)
  .map((a) => a.id as WindowBindingAction);

export type WindowShortcut =
  { kind: "zoom"; step: ZoomStep } | { kind: "closeTab" } | { kind: "binding"; action: WindowBindingAction };

/**
 * Which window shortcut a key press is, if any. The fixed commands come first
 * (zoom with its keypad keys, closing a tab), then the user's bindings of the
 * actions that can run now.
 */
export function windowShortcut(
  e: WindowKeyPress,
  bindings: Pick<ShortcutBindings, WindowBindingAction>,
  settingsOpen: boolean,
  os: string = currentPlatform().os,
): WindowShortcut | null {
  const step = zoomKey(e, os);
  if (step !== null) return { kind: "zoom", step };
  if (commandKey(e, os) && e.code === "KeyW" && !e.shiftKey && !e.altKey) return { kind: "closeTab" };
  const state: ActionState = { settingsOpen };
  const action = windowBindingActions.find(
    (a) => actionRecord(a).enabled(state) && matchesBinding(e, bindings[a], os === "mac"),
  );
  return action ? { kind: "binding", action } : null;
}

const zoomActions: Record<ZoomStep, ActionId> = { 1: "zoomIn", [-1]: "zoomOut", 0: "zoomReset" };

/** The action a window shortcut starts. */
export function shortcutAction(shortcut: WindowShortcut): ActionId {
  if (shortcut.kind === "zoom") return zoomActions[shortcut.step];
  if (shortcut.kind === "closeTab") return "closeTab";
  return shortcut.action;
}

/**
 * The window's keydown handler, installed once; it reads the latest bindings,
 * context and state, so it always acts on what is shown now.
 */
export function useWindowShortcuts(
  bindings: Pick<ShortcutBindings, WindowBindingAction>,
  context: ActionContext,
  state: ActionState,
): void {
  const latest = useLatest({ bindings, context, state });

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const { bindings, context, state } = latest.current;
      const shortcut = windowShortcut(e, bindings, state.settingsOpen);
      if (!shortcut) return;
      const record = actionRecord(shortcutAction(shortcut));
      if (!record.run || !record.enabled(state)) return;
      e.preventDefault();
      record.run(context);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [latest]);
}
