// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { actionContext } from "../model/actions.testing";
import { bindActions } from "../model/boundActions";
import { setShortcutOs } from "../model/settings/shortcuts";
import { WindowTools } from "./WindowTools";

beforeEach(() => {
  setUiLanguage("en");
  setShortcutOs("linux");
});
afterEach(cleanup);

function setup(pinned: boolean, settingsOpen = false) {
  const onTogglePin = vi.fn();
  const onOpenSettings = vi.fn();
  const actions = bindActions(
    actionContext({ toggleSettings: onOpenSettings }),
    { settingsOpen },
    { settings: "Mod+Comma" },
  );
  render(<WindowTools actions={actions} pin={{ pinned, toggle: onTogglePin }} settingsOpen={settingsOpen} />);
  const [pin, settings] = screen.getAllByRole("button");
  return { pin, settings, onTogglePin, onOpenSettings };
}

describe("WindowTools", () => {
  it("offers pinning with its hint, keeping the editor's focus on press", () => {
    const { pin, onTogglePin } = setup(false);
    expect(pin.title).toBe("Pin the window: a narrow strip at the side, over other apps");
    expect(pin.getAttribute("aria-pressed")).toBe("false");
    expect(pin.textContent).toBe("");
    expect(fireEvent.mouseDown(pin)).toBe(false);
    fireEvent.click(pin);
    expect(onTogglePin).toHaveBeenCalledTimes(1);
  });

  it("shows the pinned state with the words swapped on hover", () => {
    const { pin } = setup(true);
    expect(pin.className).toBe("tab-tool pin-tool is-pinned");
    expect(pin.title).toBe("The window is pinned — click to put it back");
    expect(pin.getAttribute("aria-label")).toBe("Pin the window: a narrow strip at the side, over other apps");
    expect(pin.querySelector(".pin-now")?.textContent).toBe("Pinned");
    expect(pin.querySelector(".pin-undo")?.textContent).toBe("Unpin");
  });

  it("titles the settings button with its shortcut and marks it while the panel is open", () => {
    const { settings, onOpenSettings } = setup(false, true);
    expect(settings.title).toBe("Settings (Ctrl+,)");
    expect(settings.className).toBe("tab-tool is-on");
    fireEvent.click(settings);
    expect(onOpenSettings).toHaveBeenCalled();
  });

  it("draws no pin button where the window cannot be pinned", () => {
    const actions = bindActions(actionContext(), { settingsOpen: false }, {});
    render(<WindowTools actions={actions} pin={null} settingsOpen={false} />);
    expect(screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"))).toEqual(["Settings"]);
  });
});
