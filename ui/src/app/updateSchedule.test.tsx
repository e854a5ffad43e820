// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { setShortcutOs } from "../model/settings/shortcuts";
import { currentPlatform } from "../platform/platform";
import { MainWindow } from "./MainWindow";

const HOUR = 3_600_000;
const START = Date.UTC(2026, 11, 1, 12);

function prefs(extra: object = {}) {
  localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true, ...extra }));
}

beforeEach(() => {
  vi.useFakeTimers({ now: START, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
  localStorage.clear();
  prefs();
  setUiLanguage("en");
  setShortcutOs("linux");
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    addEventListener() {},
    removeEventListener() {},
  })) as unknown as typeof window.matchMedia;
  vi.spyOn(currentPlatform(), "loadRates").mockResolvedValue(null);
  vi.spyOn(currentPlatform(), "appVersion").mockResolvedValue("0.6.0");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe("the automatic update check", () => {
  it.each<[string, number | null, number[]]>([
    // [stored time of the last check, hours after start at which checks happen within 30 hours]
    ["nothing stored: at 5 s, then a day later", null, [0, 24]],
    ["23 hours ago: first at the hour after the day is over", START - 23 * HOUR, [1, 25]],
    ["just now: a day later", START, [24]],
  ])("%s", async (_name, stored, hours) => {
    if (stored !== null) localStorage.setItem("quillet:updates-last-check", String(stored));
    const check = vi.spyOn(currentPlatform(), "checkForUpdate").mockResolvedValue(null);
    render(<MainWindow />);
    const at: number[] = [];
    check.mockImplementation(async () => {
      at.push(Math.floor((Date.now() - START) / HOUR));
      return null;
    });
    await advance(5_000);
    for (let h = 0; h < 30; h++) await advance(HOUR);
    expect(at).toEqual(hours);
  });

  it("shows a found update in the dialog", async () => {
    const install = vi.fn(async () => {});
    vi.spyOn(currentPlatform(), "checkForUpdate").mockResolvedValue({ version: "0.7.0", notes: "Fixes", install });
    render(<MainWindow />);
    await advance(5_000);
    expect(screen.getByRole("dialog", { name: "Version 0.7.0 is available" })).toBeTruthy();
  });

  it("does not run while turned off", async () => {
    prefs({ autoUpdates: false });
    const check = vi.spyOn(currentPlatform(), "checkForUpdate").mockResolvedValue(null);
    render(<MainWindow />);
    await advance(30 * HOUR);
    expect(check).not.toHaveBeenCalled();
  });
});
