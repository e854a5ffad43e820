/**
 * What the kit takes from the rest of the UI: the clipboard and OS of the
 * platform object, the current dictionary and language, and the calculator's
 * functions. Kept in one place so the components stay small and tests can
 * replace it whole.
 */
import { currentPlatform } from "../platform/platform";

export { calcFunctions } from "../calc/functions";
export type { CalcFunction } from "../calc/functions";
export { localizedFunctionName, texts, uiLanguage } from "../model/settings/language";

export function hostOs(): string {
  return currentPlatform().os;
}

export function copyText(text: string): Promise<void> {
  return currentPlatform().copyText(text);
}
