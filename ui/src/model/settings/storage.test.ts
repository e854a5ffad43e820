// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { stopStorageWrites } from "./jsonStorage";
import { loadPrefs, savePrefs } from "./prefs";
import { saveStoredValue } from "./storedValues";

describe("the default storage", () => {
  beforeEach(() => localStorage.clear());

  it("is the page's local storage under the product prefix", () => {
    const prefs = { ...loadPrefs(), zoom: 115 as const };
    savePrefs(prefs);
    expect(JSON.parse(localStorage.getItem("quillet:prefs")!)).toEqual(prefs);
    expect(loadPrefs()).toEqual(prefs);
  });

  it("writes nothing more once the uninstaller has stopped storage writes", () => {
    savePrefs({ ...loadPrefs(), theme: "dark" });
    stopStorageWrites();
    savePrefs({ ...loadPrefs(), theme: "light" });
    saveStoredValue("sidebar-width", 300);
    expect(loadPrefs().theme).toBe("dark");
    expect(localStorage.getItem("quillet:sidebar-width")).toBeNull();
  });
});
