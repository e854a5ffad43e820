import { describe, expect, it } from "vitest";
import { en } from "./en";
import { ru } from "./ru";
import { linuxEn } from "./linux.en";
import { linuxRu } from "./linux.ru";
import { withOverrides } from "./overrides";
import { dictionaryFor, setTextsOs, setUiLanguage, texts } from "../language";

/** Every text of a dictionary by path, with the output of each text function for sample arguments. */
function allTexts(node: unknown, path = ""): [string, string][] {
  if (typeof node === "string") return [[path, node]];
  if (typeof node === "function") return [[path, String(node("x", "x", "x"))]];
  if (typeof node !== "object" || node === null) return [];
  return Object.entries(node).flatMap(([k, v]) => allTexts(v, path ? `${path}.${k}` : k));
}

/** Paths of an override table that the dictionary lacks or holds as another kind of leaf. */
function strayPaths(base: unknown, over: unknown, path = ""): string[] {
  if (typeof over !== "object" || over === null || Array.isArray(over)) {
    if (typeof base !== typeof over || Array.isArray(base) !== Array.isArray(over)) return [path];
    if (typeof base === "function" && String(base).split("=>")[0] !== String(over).split("=>")[0]) return [path];
    return [];
  }
  if (typeof base !== "object" || base === null) return [path];
  return Object.entries(over).flatMap(([k, v]) =>
    k in base ? strayPaths((base as Record<string, unknown>)[k], v, `${path}.${k}`) : [`${path}.${k}`],
  );
}

// The menu labels are the host's record and stay as they are; they name no Mac.
const macWords = /[⌘⌥⌃]|\bMac\b|Finder|System Settings|menu bar|disk image|Applications/;
const macWordsRu = /[⌘⌥⌃]|\bMac\b|Finder|Системные настройки|строке меню|образ[а-я]* диска|«Программы»/;

describe("Linux wording", () => {
  it.each([
    ["en", en, linuxEn, macWords],
    ["ru", ru, linuxRu, macWordsRu],
  ] as const)("%s speaks of no Mac", (language, base, overrides, words) => {
    const linux = dictionaryFor(language, "linux");
    expect(allTexts(linux).filter(([, text]) => words.test(text))).toEqual([]);
    // The words are there to be replaced: the Mac dictionary holds them.
    expect(allTexts(dictionaryFor(language, "mac")).filter(([, text]) => words.test(text)).length).toBeGreaterThan(10);
    expect(strayPaths(base, overrides)).toEqual([]);
  });

  it("keeps the dictionary's keys, order and the other texts", () => {
    const linux = dictionaryFor("en", "linux");
    expect(JSON.stringify(Object.keys(linux))).toBe(JSON.stringify(Object.keys(en)));
    expect(Object.keys(linux.uninstall)).toEqual(Object.keys(en.uninstall));
    expect(linux.menu).toBe(en.menu);
    expect(linux.uninstall.quit).toBe(en.uninstall.quit);
    expect(linux.settings.taken).toBe(en.settings.taken);
    expect(linux.help.groups[5].items.map((i) => i.example)).toEqual([
      "Alt + drag a number",
      "select lines",
      "click a result",
      "Ctrl+P",
    ]);
    expect(linux.help.groups[5].items[3].note).toBe(en.help.groups[5].items[3].note);
  });

  it.each(["en", "ru"] as const)("%s keeps the typographic marks: no straight quotes, no three dots", (language) => {
    // The help examples are code, typed as they stand.
    const prose = allTexts(language === "en" ? linuxEn : linuxRu).filter(([path]) => !path.endsWith(".example"));
    expect(prose.filter(([, text]) => /["']|\.\.\./.test(text))).toEqual([]);
  });

  it("both languages replace the same keys", () => {
    const keys = (node: unknown, path = ""): string[] =>
      typeof node === "object" && node !== null && !Array.isArray(node)
        ? Object.entries(node).flatMap(([k, v]) => keys(v, `${path}.${k}`))
        : [path];
    expect(keys(linuxRu)).toEqual(keys(linuxEn));
  });

  it("lays nested groups over the base and leaves the base alone", () => {
    const base = { ...en, voice: { ...en.voice, errors: { ...en.voice.errors } } };
    const merged = withOverrides(base, { voice: { errors: { busy: "x" } } });
    expect(merged.voice.errors.busy).toBe("x");
    expect(merged.voice.errors.no_mic).toBe(en.voice.errors.no_mic);
    expect(base.voice.errors.busy).toBe(en.voice.errors.busy);
  });

  it.each([
    ["mac", "en", en.editor.linkHint],
    ["other", "en", en.editor.linkHint],
    ["linux", "en", "Link (Ctrl-click a link to open it)"],
    ["linux", "ru", "Ссылка (Ctrl-клик по ссылке — открыть)"],
  ] as const)("texts() on %s in %s follow the system", (os, language, linkHint) => {
    setTextsOs(os);
    setUiLanguage(language);
    try {
      expect(texts().editor.linkHint).toBe(linkHint);
    } finally {
      setTextsOs("mac");
    }
  });
});
