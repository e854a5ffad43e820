/**
 * What the notes window shows of the change log: the news since the version that
 * last ran, once after an update, and the whole history on request.
 */
import { uiLanguage, type UiLanguage } from "../model/settings/language";
import { readStored, writeStored } from "../model/settings/storage";
import { storageKeys } from "../model/settings/storedValues";
import { currentPlatform } from "../platform/platform";
import { changelogEn } from "./changelog.en";
import { changelogRu } from "./changelog.ru";
import { parseChangelog, releasesBetween, type Release } from "./changelog";

/** Each language's change log, read once when the UI loads. */
export const changelogTexts: Readonly<Record<UiLanguage, readonly Release[]>> = Object.freeze({
  ru: parseChangelog(changelogRu),
  en: parseChangelog(changelogEn),
});

/** The change log of the current language without the releases that have no version. */
export function releaseHistory(): Release[] {
  return changelogTexts[uiLanguage()].filter((r) => r.version !== null);
}

/**
 * The releases new since the version that last started the notes window. The
 * current version is stored every time, so each release's news shows once.
 */
export async function whatsNewSinceLastRun(): Promise<Release[]> {
  const current = await currentPlatform().appVersion();
  if (current === null) return [];
  const seen = readStored(storageKeys.whatsNewSeen);
  writeStored(storageKeys.whatsNewSeen, current);
  if (typeof seen !== "string") return [];
  return releasesBetween(changelogTexts[uiLanguage()], seen, current);
}
