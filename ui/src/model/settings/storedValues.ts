/**
 * Every small piece of UI state kept between runs besides the preferences, and
 * the accessors through which the other parts read and write it. Reads repair
 * what they find; nothing here ever throws.
 */
import { readStored, writeStored } from "./storage";

/** Every key the web UI keeps under the storage prefix. */
export const storageKeys = Object.freeze({
  prefs: "prefs",
  settings: "settings",
  sidebarWidth: "sidebar-width",
  sidebarOpen: "sidebar-open",
  collapsedGroups: "collapsed-groups",
  noteSort: "note-sort",
  quickTarget: "quick-target",
  textColor: "text-color",
  pinPlaces: "pin-places",
  whatsNewSeen: "whats-new-seen",
  updatesLastCheck: "updates-last-check",
  rates: "rates",
} as const);

/** The notes store's tabs and order. Ids are note ids (paths without ".md"). */
export interface WorkspaceState {
  order: string[];
  open: string[];
  active: string;
  pinned: string[];
}

export type NoteSort = "manual" | "name" | "modified";

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

export function loadWorkspace(): WorkspaceState | null {
  const s = readStored(storageKeys.settings);
  if (typeof s !== "object" || s === null || Array.isArray(s)) return null;
  const r = s as Record<string, unknown>;
  if (typeof r.active !== "string") return null;
  return {
    // Older versions kept the manual order under `tabs`.
    order: strings("order" in r ? r.order : r.tabs),
    open: Array.isArray(r.open) ? strings(r.open) : [r.active],
    active: r.active,
    pinned: strings(r.pinned),
  };
}

export function saveWorkspace(state: WorkspaceState): void {
  writeStored(storageKeys.settings, state);
}

/**
 * The stored number (a number, or a number written as text) when it is finite and
 * at least the minimum, else the fallback.
 */
export function loadStoredNumber(key: string, fallback: number, minimum: number): number {
  const v = readStored(key);
  // Only numbers and numeric texts count: Number(null), Number("") and Number([])
  // would all read as 0 and pass for a stored value.
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) && n >= minimum ? n : fallback;
}

export function saveStoredValue(key: string, value: unknown): void {
  writeStored(key, value);
}

/** The stored quick-entry target as it is; null sends the caller to the Inbox. */
export function loadQuickTarget(): unknown {
  return readStored(storageKeys.quickTarget);
}

export function saveQuickTarget(id: string): void {
  writeStored(storageKeys.quickTarget, id);
}

/** The stored text colour as it is: a palette name, "" for none, or null when nothing is stored. */
export function loadTextColor(): unknown {
  return readStored(storageKeys.textColor);
}

export function saveTextColor(color: string): void {
  writeStored(storageKeys.textColor, color);
}

export function loadNoteSort(): NoteSort {
  const v = readStored(storageKeys.noteSort);
  return v === "name" || v === "modified" ? v : "manual";
}

export function saveNoteSort(sort: NoteSort): void {
  writeStored(storageKeys.noteSort, sort);
}

export function loadSidebarOpen(): boolean {
  return readStored(storageKeys.sidebarOpen) === true;
}

export function saveSidebarOpen(open: boolean): void {
  writeStored(storageKeys.sidebarOpen, open);
}

export function loadCollapsedGroups(): Set<string> {
  return new Set(strings(readStored(storageKeys.collapsedGroups)));
}

export function saveCollapsedGroups(groups: ReadonlySet<string>): void {
  writeStored(storageKeys.collapsedGroups, [...groups]);
}
