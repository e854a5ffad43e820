import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultPrefs, loadPrefs, normalizePrefs, savePrefs, stepZoom, type Prefs } from "./prefs";
import { createMemoryStorage, setSettingsStorage, settingsStorage, type JsonStorage } from "./storage";

const defaults: Omit<Prefs, "language"> = {
  pinned: false,
  pinSide: "right",
  pinWidth: 420,
  pinHideList: true,
  pinOnTop: true,
  quickDays: false,
  trayIcon: true,
  theme: "system",
  zoom: 100,
  decimals: null,
  shortcuts: {},
  sendErrorReports: false,
  errorReportsAsked: false,
  autoUpdates: true,
};

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("normalizePrefs", () => {
  it.each([
    ["pinned", "yes"],
    ["pinSide", "top"],
    ["pinWidth", "420"],
    ["pinWidth", 400],
    ["pinHideList", 1],
    ["pinOnTop", "false"],
    ["quickDays", null],
    ["trayIcon", 0],
    ["theme", "sepia"],
    ["zoom", 105],
    ["zoom", "100"],
    ["decimals", 3],
    ["decimals", "2"],
    ["decimals", 1],
    ["decimals", -1],
    ["shortcuts", "Mod+KeyB"],
    ["shortcuts", null],
    ["shortcuts", ["Mod+KeyB"]],
    ["sendErrorReports", "true"],
    ["errorReportsAsked", 1],
    ["autoUpdates", null],
  ] as const)("a stored %s of %j reads as the default", (field, value) => {
    const prefs = normalizePrefs({ language: "en", [field]: value });
    expect(prefs).toEqual({ language: "en", ...defaults });
  });

  it.each([null, 0, 2, 4])("keeps decimals %j", (decimals) => {
    expect(normalizePrefs({ decimals }).decimals).toBe(decimals);
  });

  it("keeps every valid field and drops unknown ones", () => {
    const stored: Prefs = {
      language: "en",
      pinned: true,
      pinSide: "left",
      pinWidth: 520,
      pinHideList: false,
      pinOnTop: false,
      quickDays: true,
      trayIcon: false,
      theme: "dark",
      zoom: 130,
      decimals: 4,
      shortcuts: { bold: "" },
      sendErrorReports: true,
      errorReportsAsked: true,
      autoUpdates: false,
    };
    const prefs = normalizePrefs({ ...stored, onTop: true, docked: false, extra: 1 });
    expect(prefs).toEqual(stored);
    expect(Object.keys(prefs)).toEqual(Object.keys(stored));
  });

  it("keeps only the text bindings of a stored shortcuts object", () => {
    expect(normalizePrefs({ shortcuts: { bold: "Mod+KeyJ", italic: 5, code: null } }).shortcuts).toEqual({
      bold: "Mod+KeyJ",
    });
  });

  it.each([
    ["on top alone", { onTop: true }, { pinned: true, pinSide: "stay", pinHideList: false }],
    ["on top and docked", { onTop: true, docked: true }, { pinned: true, pinSide: "right", pinHideList: true }],
    ["docked alone", { docked: true }, { pinned: true, pinSide: "right", pinHideList: true }],
    [
      "pinned false with on top",
      { pinned: false, onTop: true },
      { pinned: false, pinSide: "stay", pinHideList: false },
    ],
    [
      "on top with its own side",
      { onTop: true, pinSide: "left", pinHideList: true },
      { pinned: true, pinSide: "left", pinHideList: true },
    ],
    ["on top as text", { onTop: "true" }, { pinned: false, pinSide: "right", pinHideList: true }],
  ])("migrates an older record: %s", (_, stored, expected) => {
    const prefs = normalizePrefs({ language: "ru", ...stored });
    expect({ pinned: prefs.pinned, pinSide: prefs.pinSide, pinHideList: prefs.pinHideList }).toEqual(expected);
    expect(prefs).not.toHaveProperty("onTop");
    expect(prefs).not.toHaveProperty("docked");
  });

  it.each([
    ["a record without language", {}, "en-US", "ru"],
    ["an unknown language code", { language: "de" }, "en-US", "ru"],
    ["a stored value that is no record", 7, "en-US", "ru"],
    ["nothing stored, Russian browser", null, "ru-RU", "ru"],
    ["nothing stored, English browser", null, "en-US", "en"],
    ["an empty text stored", "", "en-GB", "en"],
    ["false stored", false, "uk-UA", "en"],
    ["a valid code", { language: "en" }, "ru-RU", "en"],
  ])("language for %s", (_, stored, browser, expected) => {
    vi.stubGlobal("navigator", { language: browser });
    expect(normalizePrefs(stored).language).toBe(expected);
  });
});

describe("loadPrefs and savePrefs", () => {
  let storage: JsonStorage;
  let previous: JsonStorage;
  beforeEach(() => {
    previous = settingsStorage();
    storage = createMemoryStorage();
    setSettingsStorage(storage);
  });
  afterEach(() => setSettingsStorage(previous));

  it("reads the defaults on a first run and writes nothing", () => {
    vi.stubGlobal("navigator", { language: "ru" });
    expect(loadPrefs()).toEqual({ language: "ru", ...defaults });
    expect(storage.get("prefs")).toBeNull();
  });

  it("writes the whole record, so older fields vanish at the next save", () => {
    storage.set("prefs", { onTop: true, zoom: 115 });
    const loaded = loadPrefs();
    savePrefs({ ...loaded, theme: "light" });
    expect(storage.get("prefs")).toEqual({
      ...defaults,
      language: "ru",
      pinned: true,
      pinSide: "stay",
      pinHideList: false,
      zoom: 115,
      theme: "light",
    });
  });

  it("reads defaults from a storage that throws", () => {
    setSettingsStorage({
      get: () => {
        throw new Error("storage gone");
      },
      set: () => {
        throw new Error("storage gone");
      },
    });
    vi.stubGlobal("navigator", { language: "en" });
    expect(loadPrefs()).toEqual(defaultPrefs());
    expect(() => savePrefs(defaultPrefs())).not.toThrow();
  });
});

describe("stepZoom", () => {
  it.each([
    [100, 1, 115],
    [130, 1, 130],
    [90, -1, 90],
    [115, -2, 90],
    [90, 3, 130],
    [100, 0, 100],
  ])("from %i by %i gives %i", (zoom, step, expected) => {
    expect(stepZoom(zoom, step)).toBe(expected);
  });
});
