/**
 * What the kit takes from the rest of the UI: the clipboard and OS of the
 * platform object, the current dictionary and language, and the calculator's
 * functions. Kept in one place so the components stay small and tests can
 * replace it whole.
 */
export { calcFunctions } from "../../calc/functions";
export type { CalcFunction } from "../../calc/functions";
export { localizedFunctionName, texts, uiLanguage } from "../../settings/language";

// Stand-ins until the platform object lands; replaced by its `os` and `copyText`.
export function hostOs(): string {
  const p = typeof navigator === "undefined" ? "" : navigator.platform;
  return /mac/i.test(p) ? "mac" : "other";
}

export async function copyText(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}
