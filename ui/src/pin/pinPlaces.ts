/**
 * Where pin mode puts the notes window and where it came from: the stored pin
 * places, the pin key and the placement a pinning asks for. Reads repair what they
 * find and never fail.
 */
import type { Prefs } from "../model/settings/prefs";
import { readStored, writeStored } from "../model/settings/storage";
import { storageKeys } from "../model/settings/storedValues";
import type { Frame, Place } from "../platform/platformTypes";

export interface PinPlaces {
  /** The window's frame just before the last pinning; restored on unpinning. */
  usual: Frame | null;
  /** The frame the user moved or resized the pinned window to. */
  pinned: Frame | null;
  /** The pin key in force when `pinned` was recorded. */
  pinnedFor: string | null;
  /** Whether the sidebar was open just before the last pinning. */
  listBefore: boolean | null;
}

function frameOf(value: unknown): Frame | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const r = value as Record<string, unknown>;
  const fields = [r.x, r.y, r.w, r.h];
  if (!fields.every((v): v is number => typeof v === "number" && Number.isFinite(v))) return null;
  const [x, y, w, h] = fields as number[];
  return { x, y, w, h };
}

export function emptyPinPlaces(): PinPlaces {
  return { usual: null, pinned: null, pinnedFor: null, listBefore: null };
}

export function readPinPlaces(): PinPlaces {
  const stored = readStored(storageKeys.pinPlaces);
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return emptyPinPlaces();
  const r = stored as Record<string, unknown>;
  return {
    usual: frameOf(r.usual),
    pinned: frameOf(r.pinned),
    pinnedFor: typeof r.pinnedFor === "string" ? r.pinnedFor : null,
    listBefore: typeof r.listBefore === "boolean" ? r.listBefore : null,
  };
}

export function savePinPlaces(places: PinPlaces): void {
  writeStored(storageKeys.pinPlaces, places);
}

/** The side and width a recorded pinned frame belongs to, e.g. "right:420". */
export function pinKey(prefs: Pick<Prefs, "pinSide" | "pinWidth">): string {
  return `${prefs.pinSide}:${prefs.pinWidth}`;
}

/**
 * Where pinning puts the window: nowhere for "stay", the frame the user gave the
 * pinned window when it was recorded for the same side and width, else the strip
 * at the chosen side.
 */
export function pinTarget(prefs: Pick<Prefs, "pinSide" | "pinWidth">, places: PinPlaces): Place | null {
  if (prefs.pinSide === "stay") return null;
  if (places.pinned && places.pinnedFor === pinKey(prefs)) return { kind: "frame", frame: places.pinned };
  return { kind: "side", side: prefs.pinSide, width: prefs.pinWidth };
}
