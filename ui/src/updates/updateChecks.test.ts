// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { readStored, writeStored } from "../model/settings/storage";
import { storageKeys } from "../model/settings/storedValues";
import { currentPlatform } from "../platform/platform";
import type { UpdateHandle } from "../platform/platformTypes";
import { checkForUpdates, isUpdateCheckDue, UPDATE_CHECK_PERIOD_MS } from "./updateChecks";

const NOW = Date.UTC(2026, 11, 1, 12);
const HOUR = 3_600_000;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  writeStored(storageKeys.updatesLastCheck, null);
  setUiLanguage("en");
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("isUpdateCheckDue", () => {
  it.each<[string, unknown, boolean]>([
    ["nothing stored", null, true],
    ["a text that is no number", "soon", true],
    ["an object", { at: NOW }, true],
    ["just now", NOW, false],
    ["23 hours ago", NOW - 23 * HOUR, false],
    ["a millisecond short of a day", NOW - UPDATE_CHECK_PERIOD_MS + 1, false],
    ["exactly a day ago", NOW - UPDATE_CHECK_PERIOD_MS, true],
    ["25 hours ago, written as text", String(NOW - 25 * HOUR), true],
  ])("%s", (_name, stored, due) => {
    writeStored(storageKeys.updatesLastCheck, stored);
    expect(isUpdateCheckDue(NOW)).toBe(due);
  });
});

describe("checkForUpdates", () => {
  const handle: UpdateHandle = { version: "0.7.0", notes: "Новое", install: async () => {} };
  const outcomes: [string, () => Promise<UpdateHandle | null>, boolean, unknown][] = [
    ["found, manual", async () => handle, true, { kind: "available", update: handle, current: "0.6.0" }],
    ["found, automatic", async () => handle, false, { kind: "available", update: handle, current: "0.6.0" }],
    ["none, manual", async () => null, true, { kind: "latest", current: "0.6.0" }],
    ["none, automatic", async () => null, false, null],
    ["failed, manual", () => Promise.reject(new Error("offline")), true, { kind: "failed" }],
    ["failed, automatic", () => Promise.reject(new Error("offline")), false, null],
  ];
  it.each(outcomes)("%s", async (_name, answer, manual, state) => {
    vi.spyOn(currentPlatform(), "appVersion").mockResolvedValue("0.6.0");
    const ask = vi.spyOn(currentPlatform(), "checkForUpdate").mockImplementation(answer);
    expect(await checkForUpdates(manual)).toEqual(state);
    expect(ask).toHaveBeenCalledWith(true);
    // Stored before asking, whatever came of it: the next automatic check is a day away.
    expect(readStored(storageKeys.updatesLastCheck)).toBe(NOW);
    expect(isUpdateCheckDue(NOW + 23 * HOUR)).toBe(false);
  });

  it("asks for the standard notes in a Russian interface", async () => {
    setUiLanguage("ru");
    const ask = vi.spyOn(currentPlatform(), "checkForUpdate").mockResolvedValue(null);
    await checkForUpdates(true);
    expect(ask).toHaveBeenCalledWith(false);
  });

  it("on the web page a manual check says up to date without a version", async () => {
    expect(await checkForUpdates(true)).toEqual({ kind: "latest", current: null });
  });
});
