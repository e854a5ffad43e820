// The account and sync state as dictionary texts, shared by the panel, the plate and the phone.
import { texts, uiLanguage } from "../model/settings/language";
import { isAccountError } from "./accountError";
import type { CloudState } from "./cloudController";

type ErrorTexts = ReturnType<typeof texts>["account"]["errors"];

function errorText(code: string): string {
  const errors: ErrorTexts = texts().account.errors;
  return Object.hasOwn(errors, code) ? errors[code as keyof ErrorTexts] : errors.other;
}

/** The text of an account error's code; "other" for any other failure. */
export function accountErrorText(error: unknown): string {
  return isAccountError(error) ? errorText(error.code) : texts().account.errors.other;
}

/** Syncing, the last failure, never synced, or the time of the last sync. */
export function syncStatusText(state: CloudState): string {
  const t = texts().account;
  if (state.busy) return t.syncing;
  if (state.error !== null) return errorText(state.error);
  if (state.last === null) return t.never;
  const locale = uiLanguage() === "ru" ? "ru-RU" : "en-US";
  const time = new Date(state.last).toLocaleTimeString(locale, {
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  });
  return t.last(time);
}
