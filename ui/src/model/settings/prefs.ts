/**
 * The user's preferences: one record under the storage key `prefs`, repaired and
 * migrated on every read and written whole on every change.
 */
import { detectLanguage, isUiLanguage, type UiLanguage } from "./language";
import { readStored, writeStored } from "./storage";

export const zoomOptions = [90, 100, 115, 130] as const;
export const decimalsOptions = [null, 0, 2, 4] as const;
export const pinSideOptions = ["left", "right", "stay"] as const;
export const pinWidthOptions = [360, 420, 520] as const;
export const themeOptions = ["system", "light", "dark"] as const;

export type Zoom = (typeof zoomOptions)[number];
export type Decimals = (typeof decimalsOptions)[number];
export type PinSide = (typeof pinSideOptions)[number];
export type PinWidth = (typeof pinWidthOptions)[number];
export type Theme = (typeof themeOptions)[number];

export interface Prefs {
  language: UiLanguage;
  pinned: boolean;
  pinSide: PinSide;
  pinWidth: PinWidth;
  pinHideList: boolean;
  pinOnTop: boolean;
  quickDays: boolean;
  trayIcon: boolean;
  theme: Theme;
  zoom: Zoom;
  decimals: Decimals;
  /** Shortcut action id → binding text; only the bindings that differ from the defaults. */
  shortcuts: Record<string, string>;
  sendErrorReports: boolean;
  errorReportsAsked: boolean;
  autoUpdates: boolean;
}

const PREFS_KEY = "prefs";

/** A new record with the defaults; the language follows the browser's. */
export function defaultPrefs(): Prefs {
  return normalizePrefs(null);
}

type StoredRecord = Record<string, unknown>;

function isRecord(value: unknown): value is StoredRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The option itself rather than the stored value, so that -0 reads as 0.
function option<T>(options: readonly T[], value: unknown, fallback: T): T {
  const found = options.find((o) => o === value);
  return found === undefined ? fallback : found;
}

function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

/** A complete, valid record from any stored value; a bad field alone takes its default. */
export function normalizePrefs(stored: unknown): Prefs {
  const s: StoredRecord = isRecord(stored) ? stored : {};
  // Before pin mode there were two flags: `onTop` (window above others, where it
  // stood) and `docked` (a strip at the side). On-top alone maps to "stay".
  const olderOnTop = s.onTop === true && s.docked !== true;
  // Anything stored means this is not a first run: such users always had Russian.
  const firstRun = !stored;
  return {
    language: isUiLanguage(s.language) ? s.language : firstRun ? detectLanguage() : "ru",
    pinned: flag(s.pinned, s.onTop === true || s.docked === true),
    pinSide: option(pinSideOptions, s.pinSide, olderOnTop ? "stay" : "right"),
    pinWidth: option(pinWidthOptions, s.pinWidth, 420),
    pinHideList: flag(s.pinHideList, !olderOnTop),
    pinOnTop: flag(s.pinOnTop, true),
    quickDays: flag(s.quickDays, false),
    trayIcon: flag(s.trayIcon, true),
    theme: option(themeOptions, s.theme, "system"),
    zoom: option(zoomOptions, s.zoom, 100),
    decimals: option(decimalsOptions, s.decimals, null),
    shortcuts: isRecord(s.shortcuts)
      ? Object.fromEntries(Object.entries(s.shortcuts).filter((e): e is [string, string] => typeof e[1] === "string"))
      : {},
    sendErrorReports: flag(s.sendErrorReports, false),
    errorReportsAsked: flag(s.errorReportsAsked, false),
    autoUpdates: flag(s.autoUpdates, true),
  };
}

export function loadPrefs(): Prefs {
  return normalizePrefs(readStored(PREFS_KEY));
}

export function savePrefs(prefs: Prefs): void {
  writeStored(PREFS_KEY, prefs);
}

/** The zoom `step` places after (negative: before) the given one, clamped to the list. */
export function stepZoom(zoom: number, step: number): Zoom {
  const at = zoomOptions.indexOf(zoom as Zoom);
  // An unknown zoom steps from the normal size.
  const from = at < 0 ? zoomOptions.indexOf(100) : at;
  const to = Math.min(zoomOptions.length - 1, Math.max(0, from + Math.trunc(step)));
  return zoomOptions[to];
}
