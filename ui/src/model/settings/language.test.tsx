// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  detectLanguage,
  findCalcFunction,
  localizedFunctionName,
  noteDisplayName,
  setUiLanguage,
  subscribeUiLanguage,
  texts,
  uiLanguage,
  type UiLanguage,
} from "./language";

const start = uiLanguage();
afterEach(() => {
  cleanup();
  setUiLanguage(start);
});

describe("detectLanguage", () => {
  it.each([
    ["ru-RU", "ru"],
    ["RU", "ru"],
    ["ru", "ru"],
    ["uk-UA", "en"],
    ["en-US", "en"],
    ["", "en"],
    [undefined, "en"],
    [null, "en"],
  ])("browser language %j gives %s", (tag, expected) => {
    expect(detectLanguage(tag)).toBe(expected);
  });

  it("reads the browser's language when given none", () => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("ru-RU");
    expect(detectLanguage()).toBe("ru");
    vi.restoreAllMocks();
  });
});

describe("setUiLanguage", () => {
  it("switches the dictionary, marks the document and tells each subscriber once", () => {
    setUiLanguage("ru");
    const heard: UiLanguage[] = [];
    const stop = subscribeUiLanguage(() => heard.push(uiLanguage()));
    setUiLanguage("en");
    setUiLanguage("en");
    expect(texts().inbox).toBe("Inbox");
    expect(document.documentElement.lang).toBe("en");
    stop();
    setUiLanguage("ru");
    expect(heard).toEqual(["en"]);
    expect(texts().inbox).toBe("Входящие");
    expect(document.documentElement.lang).toBe("ru");
  });

  it("ignores a code that is no interface language", () => {
    setUiLanguage("en");
    setUiLanguage("de" as UiLanguage);
    expect(uiLanguage()).toBe("en");
  });
});

describe("lookups", () => {
  it.each([
    ["ru", "SUM", "СУММ"],
    ["en", "SUM", "SUM"],
    ["ru", "IF", "ЕСЛИ"],
    ["ru", "ROUND", "ОКРУГЛ"],
  ] as const)("in %s the function %s is called %s", (language, name, expected) => {
    setUiLanguage(language);
    const fn = findCalcFunction(name);
    expect(fn?.name).toBe(name);
    expect(localizedFunctionName(fn!)).toBe(expected);
  });

  it.each(["sum", "СУММ", "NOPE", ""])("finds no function under %j", (name) => {
    expect(findCalcFunction(name)).toBeUndefined();
  });

  it.each([
    ["en", "Входящие", "Inbox"],
    ["ru", "Входящие", "Входящие"],
    ["en", "Work/Plan", "Plan"],
    ["en", "Work/2026/Входящие", "Входящие"],
    ["ru", "Plan", "Plan"],
  ] as const)("in %s the note %s shows as %s", (language, id, expected) => {
    setUiLanguage(language);
    expect(noteDisplayName(id)).toBe(expected);
  });
});
