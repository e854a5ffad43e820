// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { defaultPrefs, type Prefs } from "../model/settings/prefs";
import { setShortcutOs } from "../model/settings/shortcuts";
import { currentPlatform } from "../platform/platform";
import { SettingsPanel, type SettingsPanelProps } from "./SettingsPanel";
import { NoticesCard } from "./NoticesCard";
import { ReportsConsentDialog } from "./ReportsConsentDialog";

beforeEach(() => {
  setUiLanguage("en");
  setShortcutOs("linux");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** The panel over a prefs record that each change replaces, as the notes window does. */
function setup(props: Partial<SettingsPanelProps> = {}, start: Partial<Prefs> = {}) {
  let prefs: Prefs = { ...defaultPrefs(), language: "en", ...start };
  const changes: Prefs[] = [];
  const onClose = vi.fn();
  const onQuickShortcut = vi.fn((_: string) => Promise.resolve());
  const view = render(<div />);
  const draw = () =>
    view.rerender(
      <SettingsPanel
        prefs={prefs}
        onChange={(next) => {
          changes.push(next);
          prefs = next;
          draw();
        }}
        onClose={onClose}
        onQuickShortcut={onQuickShortcut}
        onShowHistory={() => undefined}
        onCheckForUpdates={() => undefined}
        onUninstall={() => undefined}
        account={<p>account here</p>}
        {...props}
      />,
    );
  draw();
  const section = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
  const row = (action: string) => document.querySelector(`.shortcut-row[data-action="${action}"]`)!;
  const press = (code: string, mods: KeyboardEventInit = {}) =>
    act(() => {
      fireEvent.keyDown(window, { code, key: code.replace(/^Key/, "").toLowerCase(), ...mods });
    });
  return { changes, onClose, onQuickShortcut, section, row, press, prefs: () => prefs };
}

describe("SettingsPanel", () => {
  it("lists five sections and opens the one asked for", () => {
    setup({ initialSection: "account" });
    expect([...document.querySelectorAll(".settings-nav button")].map((b) => b.textContent)).toEqual([
      "General",
      "Account",
      "Appearance",
      "Shortcuts",
      "Help",
    ]);
    expect(document.querySelector(".settings-nav .is-on")?.textContent).toBe("Account");
    expect(screen.getByText("account here")).toBeTruthy();
  });

  it("stores each change at once, with only that field changed", () => {
    const { changes, section } = setup();
    fireEvent.click(screen.getByRole("radio", { name: "Where it is" }));
    expect(screen.queryByRole("radiogroup", { name: "Width" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Left" }));
    expect(screen.getByRole("radiogroup", { name: "Width" })).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: /^Icon in the/ }));
    section("Appearance");
    fireEvent.click(screen.getByRole("radio", { name: "2" }));
    fireEvent.click(screen.getByRole("radio", { name: "Auto" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Size" }), { target: { value: "130" } });
    const base = defaultPrefs();
    expect(changes.map((p) => [p.pinSide, p.trayIcon, p.decimals, p.zoom])).toEqual([
      ["stay", base.trayIcon, null, 100],
      ["left", base.trayIcon, null, 100],
      ["left", !base.trayIcon, null, 100],
      ["left", !base.trayIcon, 2, 100],
      ["left", !base.trayIcon, null, 100],
      ["left", !base.trayIcon, null, 130],
    ]);
  });

  it("speaks the new language at once", () => {
    setup();
    fireEvent.click(screen.getByRole("radio", { name: "Русский" }));
    act(() => setUiLanguage("ru"));
    expect(document.querySelector(".settings-head h1")?.textContent).toBe("Основные");
  });

  it("records a combination, keeps recording through Shift+letter, and Escape ends it with no change", async () => {
    const { changes, section, row, press, onClose } = setup();
    section("Shortcuts");
    fireEvent.click(row("italic").querySelector(".shortcut-key")!);
    expect(row("italic").querySelector(".shortcut-key")?.textContent).toBe("Press keys…");
    await press("ShiftLeft", { shiftKey: true });
    await press("KeyA", { shiftKey: true });
    expect(row("italic").querySelector(".is-recording")).not.toBeNull();
    await press("Escape", { key: "Escape" });
    expect(row("italic").querySelector(".is-recording")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(row("italic").querySelector(".shortcut-key")!);
    await press("KeyJ", { ctrlKey: true });
    await waitFor(() => expect(changes.at(-1)?.shortcuts).toEqual({ italic: "Mod+KeyJ" }));
    expect(row("italic").querySelector(".shortcut-key")?.textContent).toBe("Ctrl+J");
  });

  it("refuses a taken combination under the action's name and stores nothing", async () => {
    const { changes, section, row, press } = setup();
    section("Shortcuts");
    fireEvent.click(row("italic").querySelector(".shortcut-key")!);
    await press("KeyB", { ctrlKey: true });
    await waitFor(() =>
      expect(row("italic").querySelector(".shortcut-problem")?.textContent).toBe("Ctrl+B is already used: “Bold”"),
    );
    expect(changes).toEqual([]);
  });

  it("shows the system's refusal of the quick-entry keys and keeps the old ones", async () => {
    const onQuickShortcut = vi.fn(() => Promise.reject(new Error("grabbed")));
    const { changes, section, row, press } = setup({ onQuickShortcut });
    section("Shortcuts");
    fireEvent.click(row("quickEntry").querySelector(".shortcut-key")!);
    await press("KeyQ", { ctrlKey: true, altKey: true });
    await waitFor(() =>
      expect(row("quickEntry").querySelector(".shortcut-problem")?.textContent).toBe(
        "Ctrl+Alt+Q is used by another app",
      ),
    );
    expect(onQuickShortcut).toHaveBeenCalledWith("Mod+Alt+KeyQ");
    expect(changes).toEqual([]);
    expect(row("quickEntry").querySelector(".shortcut-key")?.textContent).toBe("Ctrl+Shift+Space");
  });

  it("holds the keyboard exactly while a shortcut is recorded, however the recording ends", async () => {
    const hold = vi.spyOn(currentPlatform(), "holdKeyboard").mockResolvedValue();
    const { section, row, press } = setup();
    section("Shortcuts");
    expect(hold).not.toHaveBeenCalled();
    const ends: [string, () => unknown][] = [
      ["a recorded press", () => press("KeyJ", { ctrlKey: true, altKey: true })],
      ["Escape", () => press("Escape", { key: "Escape" })],
      ["the key button again", () => fireEvent.click(row("bold").querySelector(".shortcut-key")!)],
    ];
    for (const [how, end] of ends) {
      hold.mockClear();
      fireEvent.click(row("bold").querySelector(".shortcut-key")!);
      expect(hold.mock.calls, how).toEqual([[true]]);
      await end();
      await waitFor(() => expect(hold.mock.calls, how).toEqual([[true], [false]]));
    }
    // Closing the panel while recording lets the keyboard go too.
    hold.mockClear();
    fireEvent.click(row("bold").querySelector(".shortcut-key")!);
    cleanup();
    expect(hold.mock.calls).toEqual([[true], [false]]);
  });

  it("“↺” drops the stored entry and “✕” stores the empty binding", async () => {
    const { changes, section, row } = setup({}, { shortcuts: { bold: "Mod+KeyJ" } });
    section("Shortcuts");
    expect(row("italic").querySelector('[aria-label="Restore default"]')).toBeNull();
    fireEvent.click(row("bold").querySelector('[aria-label="Restore default"]')!);
    await waitFor(() => expect(changes.at(-1)?.shortcuts).toEqual({}));
    fireEvent.click(row("bold").querySelector('[aria-label="Remove shortcut"]')!);
    await waitFor(() => expect(changes.at(-1)?.shortcuts).toEqual({ bold: "" }));
    expect(row("bold").querySelector(".shortcut-key.is-empty")?.textContent).toBe("none");
    expect(row("bold").querySelector('[aria-label="Remove shortcut"]')).toBeNull();
  });

  it("closes on Escape and with its close button", () => {
    const { onClose } = setup();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it.each([
    [null, false, "Quillet", false],
    ["1.2.3", true, "Quillet 1.2.3", true],
  ])("help with version %s and canUninstall %s", async (version, canUninstall, label, card) => {
    vi.spyOn(currentPlatform(), "appVersion").mockResolvedValue(version);
    vi.spyOn(currentPlatform(), "canUninstall", "get").mockReturnValue(canUninstall);
    const { section } = setup();
    section("Help");
    const check = screen.getByRole("button", { name: "Check for Updates…" });
    await waitFor(() =>
      expect(check.closest(".settings-row")?.querySelector(".settings-label")?.textContent).toBe(label),
    );
    expect(screen.queryByRole("button", { name: "Uninstall Quillet…" }) !== null).toBe(card);
  });
});

describe("NoticesCard", () => {
  it("loads the text only when asked, and keeps the button when the load fails", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValue({ default: "A\n\n  B" });
    render(<NoticesCard load={load} />);
    expect(load).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    await waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    expect(screen.getByRole("button", { name: "Show" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    await waitFor(() => expect(document.querySelector("pre.license-notices")?.textContent).toBe("A\n\n  B"));
    expect(screen.queryByRole("button", { name: "Show" })).toBeNull();
  });
});

describe("ReportsConsentDialog", () => {
  it("focuses “Send Reports”, answers with its buttons and ignores Escape and the backdrop", () => {
    const onAnswer = vi.fn();
    render(<ReportsConsentDialog onAnswer={onAnswer} />);
    expect(document.activeElement?.textContent).toBe("Send Reports");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    fireEvent.click(document.querySelector(".modal-backdrop")!);
    expect(onAnswer).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Not Now" }));
    fireEvent.click(screen.getByRole("button", { name: "Send Reports" }));
    expect(onAnswer.mock.calls).toEqual([[false], [true]]);
  });
});
