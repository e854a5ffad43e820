/**
 * Pin mode's decisions, apart from React: the toggle, the window's own placements
 * with their quiet time, always-on-top, and recording where the user moves the
 * pinned window.
 */
import type { Prefs } from "../model/settings/prefs";
import type { Unsubscribe } from "../platform/bridge";
import type { Frame, Place } from "../platform/platformTypes";
import { pinKey, pinTarget, readPinPlaces, savePinPlaces } from "./pinPlaces";

/** Window moves until this long after an own placement are the placement's, not the user's. */
export const PLACEMENT_QUIET_MS = 800;
/** A moved pinned window is recorded once it has been still this long. */
export const MOVE_CALM_MS = 500;

/** The part of the platform pin mode works through. */
export interface PinHost {
  windowFrame(): Promise<Frame | null>;
  placeWindow(place: Place): Promise<void>;
  setAlwaysOnTop(on: boolean): Promise<void>;
  onWindowMoved(callback: () => void): Unsubscribe;
}

/** The window state pin mode reads and changes; each read gives the latest value. */
export interface PinWindow {
  prefs(): Prefs;
  updatePrefs(change: (prefs: Prefs) => Prefs): void;
  sidebarOpen(): boolean;
  setSidebarOpen(open: boolean): void;
}

export interface PinMode {
  /** Pins or unpins; a call while another one is under way is ignored. */
  toggle(): Promise<void>;
  /** Tells of the latest prefs; the first call is the window's start. */
  prefsChanged(prefs: Prefs): Promise<void>;
  /** Ends the move timer and the subscription. */
  dispose(): void;
}

async function dropped(work: Promise<unknown>): Promise<void> {
  try {
    await work;
  } catch {
    // The host refused; the preference and the sidebar change anyway.
  }
}

async function frameOrNull(host: PinHost): Promise<Frame | null> {
  try {
    return await host.windowFrame();
  } catch {
    return null;
  }
}

export function createPinMode(host: PinHost, win: PinWindow, now: () => number = Date.now): PinMode {
  let quietUntil = 0;
  let busy = false;
  let calm: ReturnType<typeof setTimeout> | null = null;
  let seen: { pinned: boolean; pinOnTop: boolean; key: string } | null = null;

  const place = async (target: Place | null) => {
    if (!target) return;
    quietUntil = now() + PLACEMENT_QUIET_MS;
    await dropped(host.placeWindow(target));
    // The window manager may answer the placement late: count from its end again.
    quietUntil = now() + PLACEMENT_QUIET_MS;
  };

  const record = async () => {
    calm = null;
    const frame = await frameOrNull(host);
    const prefs = win.prefs();
    if (!frame || !prefs.pinned || now() < quietUntil) return;
    savePinPlaces({ ...readPinPlaces(), pinned: frame, pinnedFor: pinKey(prefs) });
  };

  const unsubscribe = host.onWindowMoved(() => {
    const prefs = win.prefs();
    if (!prefs.pinned || prefs.pinSide === "stay" || now() < quietUntil) return;
    if (calm !== null) clearTimeout(calm);
    calm = setTimeout(() => void record(), MOVE_CALM_MS);
  });

  const unpin = async () => {
    const places = readPinPlaces();
    win.updatePrefs((p) => ({ ...p, pinned: false }));
    if (places.listBefore !== null) win.setSidebarOpen(places.listBefore);
    if (places.usual) await place({ kind: "frame", frame: places.usual });
  };

  const pin = async () => {
    const places = readPinPlaces();
    const usual = await frameOrNull(host);
    savePinPlaces({ ...places, usual, listBefore: win.sidebarOpen() });
    const prefs = win.prefs();
    win.updatePrefs((p) => ({ ...p, pinned: true }));
    if (prefs.pinHideList) win.setSidebarOpen(false);
    await place(pinTarget(prefs, places));
  };

  return {
    async toggle() {
      if (busy) return;
      busy = true;
      try {
        await (win.prefs().pinned ? unpin() : pin());
      } finally {
        busy = false;
      }
    },

    async prefsChanged(prefs) {
      const before = seen;
      const key = pinKey(prefs);
      seen = { pinned: prefs.pinned, pinOnTop: prefs.pinOnTop, key };
      const onTopChanged = !before || before.pinned !== prefs.pinned || before.pinOnTop !== prefs.pinOnTop;
      if (onTopChanged) await dropped(host.setAlwaysOnTop(prefs.pinned && prefs.pinOnTop));
      if (before && before.key !== key && prefs.pinned) await place(pinTarget(prefs, readPinPlaces()));
    },

    dispose() {
      if (calm !== null) clearTimeout(calm);
      calm = null;
      unsubscribe();
    },
  };
}
