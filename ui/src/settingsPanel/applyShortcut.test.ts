import { beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { setShortcutOs } from "../model/settings/shortcuts";
import { applyShortcut } from "./applyShortcut";

beforeEach(() => {
  setUiLanguage("en");
  setShortcutOs("linux");
});

const registered = () => Promise.resolve();

describe("applying a shortcut", () => {
  it.each([
    ["another action's default", {}, "italic", "Mod+KeyB", { problem: "Ctrl+B is already used: “Bold”" }],
    ["a fixed command", {}, "bold", "Mod+KeyW", { problem: "Ctrl+W is already used: “Close tab”" }],
    [
      "another action's stored binding",
      { code: "Mod+KeyJ" },
      "bold",
      "Mod+KeyJ",
      { problem: "Ctrl+J is already used: “Code”" },
    ],
    ["a free combination", {}, "italic", "Mod+KeyJ", { shortcuts: { italic: "Mod+KeyJ" } }],
    [
      "the default back",
      { bold: "Mod+KeyJ", italic: "Mod+KeyL" },
      "bold",
      "Mod+KeyB",
      { shortcuts: { italic: "Mod+KeyL" } },
    ],
    ["no keys for a default", {}, "bold", "", { shortcuts: { bold: "" } }],
    [
      "a combination freed by clearing",
      { bold: "" },
      "italic",
      "Mod+KeyB",
      { shortcuts: { bold: "", italic: "Mod+KeyB" } },
    ],
    [
      "anything while stored junk is dropped",
      { bold: "Mod+KeyJ", nonsense: "Mod+KeyQ", italic: "Shift+KeyA", code: 5 },
      "h1",
      "Mod+Alt+KeyY",
      { shortcuts: { bold: "Mod+KeyJ", h1: "Mod+Alt+KeyY" } },
    ],
  ] as const)("%s", async (_, stored, action, binding, expected) => {
    expect(await applyShortcut(stored, action, binding, registered)).toEqual(expected);
  });

  it("registers the quick-entry keys with the system before storing them", async () => {
    const register = vi.fn(registered);
    expect(await applyShortcut({}, "quickEntry", "Mod+Alt+KeyQ", register)).toEqual({
      shortcuts: { quickEntry: "Mod+Alt+KeyQ" },
    });
    expect(register).toHaveBeenCalledWith("Mod+Alt+KeyQ");
  });

  it("stores nothing when the system refuses the quick-entry keys", async () => {
    const refuse = () => Promise.reject(new Error("taken by another client"));
    expect(await applyShortcut({ bold: "Mod+KeyJ" }, "quickEntry", "Mod+Alt+KeyQ", refuse)).toEqual({
      problem: "Ctrl+Alt+Q is used by another app",
    });
  });

  it("asks the system nothing for a combination the app itself holds, nor for other actions", async () => {
    const register = vi.fn(registered);
    await applyShortcut({}, "quickEntry", "Mod+KeyB", register);
    await applyShortcut({}, "bold", "Mod+KeyJ", register);
    expect(register).not.toHaveBeenCalled();
  });
});
