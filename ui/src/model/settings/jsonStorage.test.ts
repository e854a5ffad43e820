// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createJsonStorage, localJsonStorage } from "./jsonStorage";

beforeEach(() => localStorage.clear());

describe("createJsonStorage", () => {
  it("keeps values as JSON under the prefixed key", () => {
    localJsonStorage.set("prefs", { zoom: 110, language: "en" });
    expect(localStorage.getItem("quillet:prefs")).toBe('{"zoom":110,"language":"en"}');
    expect(localStorage.getItem("prefs")).toBeNull();
    expect(localJsonStorage.get("prefs")).toEqual({ zoom: 110, language: "en" });
  });

  it.each([
    ["text that is not JSON", "{oops"],
    ["a stored null", "null"],
  ])("reads null for %s", (_, stored) => {
    localStorage.setItem("quillet:k", stored);
    expect(localJsonStorage.get("k")).toBeNull();
  });

  it("reads null for a key never written and stores null as the text null", () => {
    expect(localJsonStorage.get("never")).toBeNull();
    localJsonStorage.set("n", null);
    expect(localStorage.getItem("quillet:n")).toBe("null");
  });

  it.each([
    ["area that cannot be reached", () => null],
    [
      "area whose access throws",
      () => {
        throw new DOMException("denied", "SecurityError");
      },
    ],
  ])("gives empty reads and dropped writes for an %s", (_, area) => {
    const storage = createJsonStorage(area);
    expect(() => storage.set("k", 1)).not.toThrow();
    expect(storage.get("k")).toBeNull();
  });

  it("keeps the previous value when the storage is full", () => {
    localJsonStorage.set("rates", { date: "2025-03-07" });
    const full = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => localJsonStorage.set("rates", { date: "2025-03-08" })).not.toThrow();
    full.mockRestore();
    expect(localJsonStorage.get("rates")).toEqual({ date: "2025-03-07" });
  });

  it("asks for the area on every call, so storage that appears later is used", () => {
    let area: Storage | null = null;
    const storage = createJsonStorage(() => area);
    storage.set("k", 1);
    area = localStorage;
    storage.set("k", 2);
    expect(storage.get("k")).toBe(2);
  });
});

describe("stopStorageWrites", () => {
  it("stops every later write of both areas for good, reads go on", async () => {
    vi.resetModules();
    const fresh = await import("./jsonStorage");
    fresh.localJsonStorage.set("prefs", "before");
    fresh.sessionJsonStorage.set("tab", "before");
    fresh.stopStorageWrites();
    fresh.localJsonStorage.set("prefs", "after");
    fresh.localJsonStorage.set("new-key", "after");
    fresh.sessionJsonStorage.set("tab", "after");
    fresh.createJsonStorage(() => localStorage).set("other", 1);
    expect(fresh.localJsonStorage.get("prefs")).toBe("before");
    expect(fresh.sessionJsonStorage.get("tab")).toBe("before");
    expect(localStorage.getItem("quillet:new-key")).toBeNull();
    expect(localStorage.getItem("quillet:other")).toBeNull();
  });
});
