/**
 * The interface language of this window and the lookups that depend on it.
 * The language is a per-window value: other windows follow when they next read
 * the preferences, never through this module.
 */
import { calcFunctions, type CalcFunction } from "../../calc/functions";
import { INBOX_ID } from "../notes/ids";
import { en, type UiTexts } from "./texts/en";
import { ru } from "./texts/ru";
import { linuxEn } from "./texts/linux.en";
import { linuxRu } from "./texts/linux.ru";
import { withOverrides } from "./texts/overrides";

export type UiLanguage = "ru" | "en";

/** The interface languages in menu order, each with its own name. */
export const languages: readonly { code: UiLanguage; name: string }[] = Object.freeze([
  { code: "ru", name: "Русский" },
  { code: "en", name: "English" },
]);

const dictionaries: Record<UiLanguage, UiTexts> = { ru, en };
let linuxDictionaries: Record<UiLanguage, UiTexts> | null = null;

/** The dictionary of a language as the given system (the platform's `os`) shows it. */
export function dictionaryFor(language: UiLanguage, os: string): UiTexts {
  if (os !== "linux") return dictionaries[language];
  linuxDictionaries ??= { ru: withOverrides(ru, linuxRu), en: withOverrides(en, linuxEn) };
  return linuxDictionaries[language];
}

let textsOs = "mac";

/**
 * Tells the dictionaries which system they speak of (the platform's `os`). The
 * page's start calls it before anything is drawn; until then the texts are a Mac's.
 */
export function setTextsOs(os: string): void {
  textsOs = os;
}

export function isUiLanguage(value: unknown): value is UiLanguage {
  return value === "ru" || value === "en";
}

function browserLanguage(): string | undefined {
  try {
    return typeof navigator === "undefined" ? undefined : navigator.language;
  } catch {
    return undefined;
  }
}

/** "ru" for a Russian browser language (ru, ru-RU, RU…), "en" for any other or none. */
export function detectLanguage(tag: string | null | undefined = browserLanguage()): UiLanguage {
  return typeof tag === "string" && tag.toLowerCase().startsWith("ru") ? "ru" : "en";
}

let current: UiLanguage = detectLanguage();
const listeners = new Set<() => void>();

/** The current language of this window. */
export function uiLanguage(): UiLanguage {
  return current;
}

/**
 * Makes the code the current language, marks the document with it and tells the
 * subscribers. A code that is no interface language changes nothing.
 */
export function setUiLanguage(code: UiLanguage): void {
  if (!isUiLanguage(code)) return;
  if (typeof document !== "undefined" && document.documentElement) {
    document.documentElement.lang = code;
  }
  if (code === current) return;
  current = code;
  for (const listener of [...listeners]) listener();
}

/** Calls the listener after every change of the language; returns the unsubscribe function. */
export function subscribeUiLanguage(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The dictionary of the current language. Read it when a text is needed; never keep it. */
export function texts(): UiTexts {
  return dictionaryFor(current, textsOs);
}

/** The function's name in the current language. */
export function localizedFunctionName(fn: CalcFunction): string {
  return fn.names[current];
}

/** The calculator function with this canonical name (SUM, ROUND…), or undefined. */
export function findCalcFunction(name: string): CalcFunction | undefined {
  return calcFunctions.find((fn) => fn.name === name);
}

/** The name a note is shown under: "Inbox"/"Входящие" for the Inbox, else the last part of its id. */
export function noteDisplayName(id: string): string {
  if (id === INBOX_ID) return texts().inbox;
  return id.slice(id.lastIndexOf("/") + 1);
}
