import { hostOs } from "./hostDeps";

export type UndoRedo = "undo" | "redo";

/** The key fields that decide an undo or redo shortcut. */
export type UndoRedoKeyEvent = Pick<KeyboardEvent, "code" | "shiftKey" | "metaKey" | "ctrlKey">;

/** Undo and redo keys of editable grids for the given OS name ("mac" uses Command). */
export function undoRedoKeyFor(event: UndoRedoKeyEvent, os: string): UndoRedo | null {
  const mod = os === "mac" ? event.metaKey : event.ctrlKey;
  if (!mod) return null;
  if (event.code === "KeyZ") return event.shiftKey ? "redo" : "undo";
  if (event.code === "KeyY") return "redo";
  return null;
}

/** Undo and redo keys of editable grids on this platform; Alt is not looked at. */
export function undoRedoKey(event: UndoRedoKeyEvent): UndoRedo | null {
  return undoRedoKeyFor(event, hostOs());
}
