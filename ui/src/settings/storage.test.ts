// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { loadPrefs, savePrefs } from "./prefs";
import { settingsStorage } from "./storage";

describe("the storage before the platform hands over its own", () => {
  beforeEach(() => localStorage.clear());

  it("keeps JSON under the product prefix in the page's local storage", () => {
    const prefs = { ...loadPrefs(), zoom: 115 as const };
    savePrefs(prefs);
    expect(JSON.parse(localStorage.getItem("quillet:prefs")!)).toEqual(prefs);
    expect(loadPrefs()).toEqual(prefs);
  });

  it.each([
    ["text that is no JSON", "{zoom: 115"],
    ["nothing", null],
  ])("reads %s as null", (_, raw) => {
    if (raw !== null) localStorage.setItem("quillet:sidebar-width", raw);
    expect(settingsStorage().get("sidebar-width")).toBeNull();
  });
});
