// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { loadPrefs } from "../model/settings/prefs";
import { setShortcutOs } from "../model/settings/shortcuts";
import { MainWindow } from "./MainWindow";
import { currentPlatform } from "../platform/platform";
import type { VoiceBridge } from "../platform/platformTypes";
import { EditorView } from "@codemirror/view";
import { showCursor } from "../editor/editorTesting";

beforeEach(() => {
  localStorage.clear();
  // The error-report question is answered, so no dialog waits in front.
  localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", errorReportsAsked: true }));
  setUiLanguage("en");
  setShortcutOs("linux");
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    addEventListener() {},
    removeEventListener() {},
  })) as unknown as typeof window.matchMedia;
  vi.spyOn(currentPlatform(), "loadRates").mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function open() {
  const hide = vi.spyOn(currentPlatform(), "hideWindow").mockResolvedValue();
  const view = render(<MainWindow />);
  await screen.findByRole("tab", { name: /Inbox/ });
  const tabNames = () => screen.queryAllByRole("tab").map((t) => t.querySelector(".tab-name")?.textContent);
  const key = (code: string, mods: KeyboardEventInit = {}) =>
    act(() => {
      fireEvent.keyDown(window, { code, ctrlKey: true, ...mods });
    });
  return { view, hide, tabNames, key };
}

describe("MainWindow shortcuts", () => {
  it("Ctrl-W on the Inbox hides the window and keeps its tab", async () => {
    const { hide, tabNames, key } = await open();
    await key("KeyW");
    expect(hide).toHaveBeenCalledTimes(1);
    expect(tabNames()).toEqual(["Inbox"]);
  });

  it("Ctrl-W closes another note's tab and shows the Inbox again", async () => {
    const { hide, tabNames, key } = await open();
    await key("KeyN");
    // The new note's name field stands where its tab goes; keep the offered name.
    const field = await screen.findByDisplayValue("New note");
    act(() => fireEvent.keyDown(field, { key: "Escape" }));
    await waitFor(() => expect(tabNames()).toEqual(["Inbox", "New note"]));
    await key("KeyW");
    await waitFor(() => expect(tabNames()).toEqual(["Inbox"]));
    expect(hide).not.toHaveBeenCalled();
  });

  it("with the settings panel open, only the settings key and Ctrl-W act, and both close it", async () => {
    const { hide, key, view } = await open();
    const workspace = view.container.querySelector(".workspace")!;
    for (const close of [() => key("Comma"), () => key("KeyW")]) {
      await key("Comma");
      expect(workspace.hasAttribute("hidden")).toBe(true);
      await key("KeyN");
      await key("KeyP");
      expect(screen.queryByRole("dialog")).toBeNull();
      await close();
      expect(workspace.hasAttribute("hidden")).toBe(false);
    }
    expect(hide).not.toHaveBeenCalled();
    expect(screen.queryByDisplayValue("New note")).toBeNull();
  });

  it("zooms with the keys, stores the choice and leaves Ctrl-Shift-0 alone", async () => {
    const { key } = await open();
    await key("Equal", { shiftKey: true });
    expect(loadPrefs().zoom).toBe(115);
    expect(document.documentElement.style.getPropertyValue("--zoom")).toBe("1.15");
    await key("Digit0", { shiftKey: true });
    expect(loadPrefs().zoom).toBe(115);
    await key("Digit0");
    expect(loadPrefs().zoom).toBe(100);
  });

  it("opens the go-to-note dialog and the note chosen there", async () => {
    const { key } = await open();
    await key("KeyP");
    const dialog = screen.getByRole("dialog", { name: "Go to note" });
    expect(dialog.textContent).toContain("Inbox");
    fireEvent.keyDown(screen.getByPlaceholderText("Go to note…"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("MainWindow buttons", () => {
  it("runs the new-note and settings actions from the tab bar", async () => {
    const { view, tabNames } = await open();
    const settings = screen.getByRole("button", { name: "Settings" });
    expect(settings.title).toBe("Settings (Ctrl+,)");
    fireEvent.click(screen.getByRole("button", { name: "New note" }));
    const field = await screen.findByDisplayValue("New note");
    act(() => fireEvent.keyDown(field, { key: "Escape" }));
    await waitFor(() => expect(tabNames()).toEqual(["Inbox", "New note"]));
    fireEvent.click(settings);
    expect(view.container.querySelector(".workspace")!.hasAttribute("hidden")).toBe(true);
  });

  it("the pin button pins and unpins: the preference and the sidebar follow", async () => {
    localStorage.setItem("quillet:sidebar-open", "true");
    const { view } = await open();
    const pinButton = () => view.container.querySelector<HTMLButtonElement>(".pin-tool")!;
    const stored = () => JSON.parse(localStorage.getItem("quillet:prefs")!).pinned;
    expect(view.container.querySelector(".sidebar")).not.toBeNull();
    await act(async () => fireEvent.click(pinButton()));
    await waitFor(() => expect(pinButton().getAttribute("aria-pressed")).toBe("true"));
    expect(stored()).toBe(true);
    expect(view.container.querySelector(".sidebar")).toBeNull();
    await act(async () => fireEvent.click(pinButton()));
    await waitFor(() => expect(pinButton().getAttribute("aria-pressed")).toBe("false"));
    expect(stored()).toBe(false);
    expect(view.container.querySelector(".sidebar")).not.toBeNull();
  });
});

describe("MainWindow dictation", () => {
  const SAVED = ".files/2026-12-17-10-05-00-voice.m4a";

  function recordSaying(text: string) {
    const voice: VoiceBridge = {
      start: vi.fn(async () => true),
      stop: vi.fn(async () => ({ text, data: new Uint8Array([1]), pcm: "rec.wav" })),
      cancel: vi.fn(async () => null),
      onText: () => () => {},
      onLevel: () => () => {},
    };
    Object.assign(currentPlatform(), { voice });
    vi.spyOn(currentPlatform(), "saveAttachment").mockResolvedValue(SAVED);
    return voice;
  }
  afterEach(() => Object.assign(currentPlatform(), { voice: null }));

  it("offers no microphone where the platform cannot record", async () => {
    await open();
    expect(screen.queryByRole("button", { name: "Dictate" })).toBeNull();
  });

  it("puts what was said and the recording's link in at the cursor, on lines of their own", async () => {
    const voice = recordSaying("buy  milk");
    const { view } = await open();
    const editor = () => EditorView.findFromDOM(view.container.querySelector(".cm-editor") as HTMLElement)!;
    await waitFor(() => expect(editor()).not.toBeNull());
    act(() => editor().dispatch({ changes: { from: 0, insert: "first\nsecond" }, selection: { anchor: 5 } }));

    fireEvent.click(screen.getByRole("button", { name: "Dictate" }));
    const dialog = screen.getByRole("dialog", { name: "Dictate" });
    const done = await screen.findByRole<HTMLButtonElement>("button", { name: "Done" });
    await waitFor(() => expect(done.disabled).toBe(false));
    // No dictation right: the host is not asked to keep a copy for the cloud.
    expect(voice.start).toHaveBeenCalledWith("en", false);
    fireEvent.click(done);
    await waitFor(() => expect(dialog.isConnected).toBe(false));

    expect(showCursor(editor())).toMatch(
      /^first\nBuy milk\n\[🎙 Recording [^\]]+\]\(\.files\/2026-12-17-10-05-00-voice\.m4a\)\|\nsecond$/u,
    );
  });
});
