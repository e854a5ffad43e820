// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { loadPrefs } from "../model/settings/prefs";
import { setShortcutOs } from "../model/settings/shortcuts";
import { MainWindow } from "./MainWindow";
import { currentPlatform } from "../platform/platform";

beforeEach(() => {
  localStorage.clear();
  // A first run of the question, in a version newer than the one the user saw last.
  localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en" }));
  localStorage.setItem("quillet:whats-new-seen", JSON.stringify("0.5.4"));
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
  vi.restoreAllMocks();
});

describe("the first-run dialogs", () => {
  it("ask about error reports first, ignore Escape and the backdrop, then show what's new", async () => {
    render(<MainWindow />);
    const question = await screen.findByRole("alertdialog", { name: "Help improve Quillet?" });
    // What's new has been found by now and waits behind the question.
    await waitFor(() => expect(localStorage.getItem("quillet:whats-new-seen")).toBe(JSON.stringify("0.6.0")));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => {
      fireEvent.keyDown(question, { key: "Escape" });
      fireEvent.mouseDown(question.parentElement!);
    });
    expect(screen.getByRole("alertdialog")).toBe(question);
    fireEvent.click(screen.getByRole("button", { name: "Not Now" }));
    await screen.findByRole("dialog", { name: "What’s New in Quillet" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(loadPrefs()).toMatchObject({ sendErrorReports: false, errorReportsAsked: true });
  });
});
