/**
 * Looking for a new version: when the automatic check is due, and what a check
 * (automatic or asked for) has to show.
 */
import { uiLanguage } from "../model/settings/language";
import { loadStoredNumber, saveStoredValue, storageKeys } from "../model/settings/storedValues";
import { currentPlatform } from "../platform/platform";
import type { UpdateHandle } from "../platform/platformTypes";

/** The automatic check runs at most once in this many ms (a day). */
export const UPDATE_CHECK_PERIOD_MS = 86_400_000;

/** What the update dialog shows. */
export type UpdateState =
  | { kind: "available"; update: UpdateHandle; current: string | null }
  | { kind: "latest"; current: string | null }
  | { kind: "failed" };

/** Whether a day has passed since the last check began, or no time of one is stored. */
export function isUpdateCheckDue(now: number = Date.now()): boolean {
  const last = loadStoredNumber(storageKeys.updatesLastCheck, NaN, -Infinity);
  return !Number.isFinite(last) || now - last >= UPDATE_CHECK_PERIOD_MS;
}

/**
 * Asks the platform for a newer version. An automatic check shows only a found
 * update; a manual one also says "up to date" or that the check failed.
 */
export async function checkForUpdates(manual: boolean): Promise<UpdateState | null> {
  // Stored before asking, so a manual check also starts a new day.
  saveStoredValue(storageKeys.updatesLastCheck, Date.now());
  const platform = currentPlatform();
  const current = await platform.appVersion().catch(() => null);
  try {
    const update = await platform.checkForUpdate(uiLanguage() === "en");
    if (update) return { kind: "available", update, current };
    return manual ? { kind: "latest", current } : null;
  } catch {
    return manual ? { kind: "failed" } : null;
  }
}
