import { useSyncExternalStore } from "react";
import { subscribeUiLanguage, texts, uiLanguage, type UiLanguage } from "./language";
import type { UiTexts } from "./texts/en";

/** The current interface language; the component renders again when it changes. */
export function useUiLanguage(): UiLanguage {
  return useSyncExternalStore(subscribeUiLanguage, uiLanguage, uiLanguage);
}

/** The current dictionary; the component renders again when the language changes. */
export function useTexts(): UiTexts {
  return useSyncExternalStore(subscribeUiLanguage, texts, texts);
}
