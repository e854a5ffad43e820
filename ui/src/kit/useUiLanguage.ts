import { useSyncExternalStore } from "react";
import { subscribeUiLanguage, texts, uiLanguage, type UiLanguage } from "../model/settings/language";
import type { UiTexts } from "../model/settings/texts/en";

/** The current interface language; the component renders again when it changes. */
export function useUiLanguage(): UiLanguage {
  return useSyncExternalStore(subscribeUiLanguage, uiLanguage, uiLanguage);
}

/** The current dictionary; the component renders again when the language changes. */
export function useTexts(): UiTexts {
  return useSyncExternalStore(subscribeUiLanguage, texts, texts);
}
