/** The notes window's pin mode as a hook over `createPinMode`. */
import { useCallback, useEffect, useRef, useState } from "react";
import type { Prefs } from "../model/settings/prefs";
import type { PinControl } from "../kit/WindowTools";
import { currentPlatform } from "../platform/platform";
import { createPinMode, type PinHost, type PinMode } from "./pinMode";

export interface PinModeOptions {
  prefs: Prefs;
  updatePrefs: (change: (prefs: Prefs) => Prefs) => void;
  sidebarOpen: boolean;
  setSidebarOpen: (open: boolean) => void;
}

export function usePinMode(options: PinModeOptions, host: PinHost = currentPlatform()): PinControl {
  // Handlers run later than the render that made them: they read the latest values here.
  const latest = useRef(options);
  latest.current = options;
  const [mode, setMode] = useState<PinMode | null>(null);

  useEffect(() => {
    const created = createPinMode(host, {
      prefs: () => latest.current.prefs,
      updatePrefs: (change) => latest.current.updatePrefs(change),
      sidebarOpen: () => latest.current.sidebarOpen,
      setSidebarOpen: (open) => latest.current.setSidebarOpen(open),
    });
    setMode(created);
    return () => {
      created.dispose();
      setMode(null);
    };
  }, [host]);

  const { prefs } = options;
  useEffect(() => {
    void mode?.prefsChanged(prefs);
  }, [mode, prefs]);

  const toggle = useCallback(() => void mode?.toggle(), [mode]);
  return { pinned: prefs.pinned, toggle };
}
