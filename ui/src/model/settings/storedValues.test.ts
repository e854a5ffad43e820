import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createMemoryStorage, setSettingsStorage, settingsStorage, type JsonStorage } from "./storage";
import {
  loadCollapsedGroups,
  loadNoteSort,
  loadSidebarOpen,
  loadStoredNumber,
  loadTextColor,
  loadWorkspace,
  saveCollapsedGroups,
  saveTextColor,
  saveWorkspace,
} from "./storedValues";

let storage: JsonStorage;
let previous: JsonStorage;
beforeEach(() => {
  previous = settingsStorage();
  storage = createMemoryStorage();
  setSettingsStorage(storage);
});
afterEach(() => setSettingsStorage(previous));

describe("loadWorkspace", () => {
  it.each([
    ["nothing stored", null, null],
    ["no active note", { order: ["a"], open: ["a"] }, null],
    ["an active note that is no text", { active: 3 }, null],
    ["a list in place of the record", ["a"], null],
    [
      "the older key tabs with a stray number",
      { active: "Work/Plan", tabs: ["Work/Plan", 7] },
      { order: ["Work/Plan"], open: ["Work/Plan"], active: "Work/Plan", pinned: [] },
    ],
    [
      "order wins over tabs",
      { active: "a", order: ["b", "a"], tabs: ["c"], open: ["a", 1, "b"], pinned: ["b", null] },
      { order: ["b", "a"], open: ["a", "b"], active: "a", pinned: ["b"] },
    ],
    [
      "open and pinned that are no lists",
      { active: "a", order: "a", open: "a", pinned: {} },
      { order: [], open: ["a"], active: "a", pinned: [] },
    ],
  ])("%s", (_, stored, expected) => {
    storage.set("settings", stored);
    expect(loadWorkspace()).toEqual(expected);
  });

  it("reads back what it saved", () => {
    const state = { order: ["x", "y"], open: ["y"], active: "y", pinned: ["x"] };
    saveWorkspace(state);
    expect(loadWorkspace()).toEqual(state);
  });
});

describe("loadStoredNumber", () => {
  it.each([
    ["missing", undefined, 240],
    ["null", null, 240],
    ["below the minimum", 120, 240],
    ["at the minimum", 160, 160],
    ["a number", 300.5, 300.5],
    ["a number as text", "320", 320],
    ["empty text", "", 240],
    ["a word", "wide", 240],
    ["a boolean", true, 240],
    ["a list", [300], 240],
  ])("%s reads as expected", (_, stored, expected) => {
    if (stored !== undefined) storage.set("sidebar-width", stored);
    expect(loadStoredNumber("sidebar-width", 240, 160)).toBe(expected);
  });
});

describe("small stored values", () => {
  it.each([
    ["name", "name"],
    ["modified", "modified"],
    ["manual", "manual"],
    ["Name", "manual"],
    [null, "manual"],
    [3, "manual"],
  ])("note sort %j reads as %s", (stored, expected) => {
    storage.set("note-sort", stored);
    expect(loadNoteSort()).toBe(expected);
  });

  it.each([
    [true, true],
    ["true", false],
    [1, false],
    [null, false],
  ])("sidebar open %j reads as %s", (stored, expected) => {
    storage.set("sidebar-open", stored);
    expect(loadSidebarOpen()).toBe(expected);
  });

  it("keeps only the text entries of the collapsed groups", () => {
    storage.set("collapsed-groups", ["Work", 4, "Work/2026", null]);
    expect([...loadCollapsedGroups()]).toEqual(["Work", "Work/2026"]);
    storage.set("collapsed-groups", "Work");
    expect(loadCollapsedGroups().size).toBe(0);
    saveCollapsedGroups(new Set(["Home"]));
    expect(storage.get("collapsed-groups")).toEqual(["Home"]);
  });

  it("gives the text colour back unchanged, the empty text included", () => {
    expect(loadTextColor()).toBeNull();
    saveTextColor("");
    expect(loadTextColor()).toBe("");
    saveTextColor("blue");
    expect(loadTextColor()).toBe("blue");
  });
});
