// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { actionContext } from "../model/actions.testing";
import { defaultBindings } from "../model/settings/shortcuts";
import { useWindowShortcuts, windowShortcut, zoomKey, type WindowKeyPress } from "./windowShortcuts";

function press(code: string, mods: string = ""): WindowKeyPress {
  return {
    code,
    metaKey: mods.includes("meta"),
    ctrlKey: mods.includes("ctrl"),
    altKey: mods.includes("alt"),
    shiftKey: mods.includes("shift"),
  };
}

describe("zoomKey", () => {
  it.each([
    ["mac", press("Equal", "meta"), 1],
    ["mac", press("Equal", "meta shift"), 1],
    ["mac", press("NumpadAdd", "meta"), 1],
    ["mac", press("Minus", "meta"), -1],
    ["mac", press("NumpadSubtract", "meta"), -1],
    ["mac", press("Digit0", "meta"), 0],
    ["mac", press("Numpad0", "meta"), 0],
    ["mac", press("Digit0", "meta shift"), null],
    ["mac", press("Equal", "meta alt"), null],
    ["mac", press("Equal", "ctrl"), null],
    ["mac", press("Equal"), null],
    ["mac", press("KeyA", "meta"), null],
    ["linux", press("Equal", "ctrl"), 1],
    ["linux", press("Minus", "ctrl"), -1],
    ["linux", press("Digit0", "ctrl"), 0],
    ["linux", press("Equal", "meta"), null],
  ] as const)("on %s %o gives %s", (os, e, step) => {
    expect(zoomKey(e, os)).toBe(step);
  });
});

describe("windowShortcut", () => {
  const bindings = { ...defaultBindings };

  it.each([
    ["Mod-W closes the tab", "linux", press("KeyW", "ctrl"), false, { kind: "closeTab" }],
    ["Command-W on a Mac", "mac", press("KeyW", "meta"), false, { kind: "closeTab" }],
    ["Control-W on a Mac is no close key", "mac", press("KeyW", "ctrl"), false, null],
    ["Shift-Mod-W is no close key", "linux", press("KeyW", "ctrl shift"), false, null],
    ["Alt-Mod-W is no close key", "linux", press("KeyW", "ctrl alt"), false, null],
    ["zoom comes first", "linux", press("Equal", "ctrl"), false, { kind: "zoom", step: 1 }],
    ["Mod-W still closes with settings open", "linux", press("KeyW", "ctrl"), true, { kind: "closeTab" }],
  ] as const)("%s", (_name, os, e, settingsOpen, expected) => {
    expect(windowShortcut(e, bindings, settingsOpen, os)).toEqual(expected);
  });

  it("finds the search, new-note, quick-open and settings bindings, only settings while the panel is open", () => {
    const custom = { search: "Mod+KeyF", newNote: "Mod+KeyN", quickOpen: "Mod+KeyP", settings: "Mod+Comma" };
    for (const [action, binding] of Object.entries(custom)) {
      const code = binding.split("+").pop()!;
      expect(windowShortcut(press(code, "ctrl"), custom, false, "linux")).toEqual({ kind: "binding", action });
      const whileOpen = windowShortcut(press(code, "ctrl"), custom, true, "linux");
      expect(whileOpen).toEqual(action === "settings" ? { kind: "binding", action } : null);
    }
  });

  it("lets the first of two actions with the same binding win, and never matches an empty binding", () => {
    const same = { search: "Mod+KeyK", newNote: "Mod+KeyK", quickOpen: "", settings: "" };
    expect(windowShortcut(press("KeyK", "ctrl"), same, false, "linux")).toEqual({ kind: "binding", action: "search" });
    expect(windowShortcut(press("KeyP", "ctrl"), same, false, "linux")).toBeNull();
  });
});

describe("useWindowShortcuts", () => {
  function pressKey(init: KeyboardEventInit): KeyboardEvent {
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    window.dispatchEvent(event);
    return event;
  }

  it("runs the action of a pressed binding through the context, only when it can run now", () => {
    const newNote = vi.fn();
    const toggleSettings = vi.fn();
    const context = actionContext({ newNote, toggleSettings });
    const hook = renderHook(({ settingsOpen }) => useWindowShortcuts(defaultBindings, context, { settingsOpen }), {
      initialProps: { settingsOpen: false },
    });
    expect(pressKey({ code: "KeyN", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(newNote).toHaveBeenCalledTimes(1);
    hook.rerender({ settingsOpen: true });
    expect(pressKey({ code: "KeyN", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(newNote).toHaveBeenCalledTimes(1);
    expect(pressKey({ code: "Comma", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(toggleSettings).toHaveBeenCalledTimes(1);
    hook.unmount();
    pressKey({ code: "Comma", ctrlKey: true });
    expect(toggleSettings).toHaveBeenCalledTimes(1);
  });
});
