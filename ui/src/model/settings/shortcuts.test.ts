import { afterEach, describe, expect, it } from "vitest";
import { setUiLanguage, uiLanguage } from "./language";
import {
  bindingConflict,
  bindingDisplay,
  bindingFromEvent,
  bindingHint,
  defaultBindings,
  effectiveBindings,
  isValidBinding,
  keyLabel,
  matchesBinding,
  shortcutActions,
  toAccelerator,
  toEditorKey,
  type KeyPress,
  type ShortcutAction,
} from "./shortcuts";

const MAC = true;
const LINUX = false;

function press(code: string, mods: Partial<Omit<KeyPress, "code">> = {}): KeyPress {
  return { code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods };
}

describe("isValidBinding", () => {
  it.each([
    ["Mod+KeyB", true],
    ["Alt+KeyA", true],
    ["Ctrl+Shift+Digit1", true],
    ["F5", true],
    ["Shift+F12", true],
    ["Shift+Mod+KeyB", true],
    ["Mod+Mod+KeyB", true],
    ["KeyA", false],
    ["Shift+KeyA", false],
    ["", false],
    ["Mod+", false],
    ["Mod+Shift", false],
    ["Cmd+KeyB", false],
    ["mod+KeyB", false],
    ["Fx", false],
  ])("%j is valid: %s", (binding, valid) => {
    expect(isValidBinding(binding)).toBe(valid);
  });
});

describe("effectiveBindings", () => {
  it("takes empty and valid stored bindings of known actions and ignores the rest", () => {
    const bindings = effectiveBindings({
      bold: "",
      italic: "Shift+KeyI",
      notAnAction: "Mod+KeyF",
      underline: "Mod+Alt+KeyU",
      code: 5,
    });
    expect(bindings).toEqual({ ...defaultBindings, bold: "", underline: "Mod+Alt+KeyU" });
  });

  it.each([undefined, null])("gives the defaults for %j", (stored) => {
    expect(effectiveBindings(stored)).toEqual(defaultBindings);
  });
});

describe("default bindings", () => {
  it.each([
    ["quickEntry", "Mod+Shift+Space", "⇧⌘Space", "Ctrl+Shift+Space"],
    ["search", "Mod+Shift+KeyF", "⇧⌘F", "Ctrl+Shift+F"],
    ["newNote", "Mod+KeyN", "⌘N", "Ctrl+N"],
    ["quickOpen", "Mod+KeyP", "⌘P", "Ctrl+P"],
    ["settings", "Mod+Comma", "⌘,", "Ctrl+,"],
    ["bold", "Mod+KeyB", "⌘B", "Ctrl+B"],
    ["italic", "Mod+KeyI", "⌘I", "Ctrl+I"],
    ["underline", "Mod+KeyU", "⌘U", "Ctrl+U"],
    ["strike", "Mod+Shift+KeyX", "⇧⌘X", "Ctrl+Shift+X"],
    ["highlight", "Mod+Shift+KeyH", "⇧⌘H", "Ctrl+Shift+H"],
    ["code", "Mod+KeyE", "⌘E", "Ctrl+E"],
    ["link", "Mod+KeyK", "⌘K", "Ctrl+K"],
    ["h1", "Mod+Alt+Digit1", "⌥⌘1", "Ctrl+Alt+1"],
    ["h2", "Mod+Alt+Digit2", "⌥⌘2", "Ctrl+Alt+2"],
    ["h3", "Mod+Alt+Digit3", "⌥⌘3", "Ctrl+Alt+3"],
    ["plainText", "Mod+Alt+Digit0", "⌥⌘0", "Ctrl+Alt+0"],
    ["clearFormat", "Mod+Backslash", "⌘\\", "Ctrl+\\"],
    ["bulletList", "Mod+Shift+Digit8", "⇧⌘8", "Ctrl+Shift+8"],
    ["numberedList", "Mod+Shift+Digit7", "⇧⌘7", "Ctrl+Shift+7"],
    ["checklist", "Mod+Shift+Digit9", "⇧⌘9", "Ctrl+Shift+9"],
  ] as const)("%s is %s, shown %s on a Mac and %s here", (action, binding, mac, linux) => {
    expect(defaultBindings[action]).toBe(binding);
    expect(bindingDisplay(binding, MAC)).toBe(mac);
    expect(bindingDisplay(binding, LINUX)).toBe(linux);
    expect(bindingDisplay(binding)).toBe(linux);
  });

  it("cover the 20 actions, each valid and none reserved or shared", () => {
    expect(Object.keys(defaultBindings)).toEqual([...shortcutActions]);
    const all = Object.values(defaultBindings);
    expect(all.every(isValidBinding)).toBe(true);
    expect(new Set(all).size).toBe(20);
    setUiLanguage("en");
    for (const action of shortcutActions) {
      expect(bindingConflict(defaultBindings, action, defaultBindings[action])).toBeNull();
    }
  });
});

describe("forms of a binding for every modifier combination", () => {
  // binding, Mac display, display here, editor key, accelerator here, accelerator on a Mac
  it.each([
    ["KeyK", "K", "K", "k", "KeyK", "KeyK"],
    ["Shift+KeyK", "⇧K", "Shift+K", "Shift-k", "Shift+KeyK", "Shift+KeyK"],
    ["Alt+KeyK", "⌥K", "Alt+K", "Alt-k", "Alt+KeyK", "Alt+KeyK"],
    ["Alt+Shift+KeyK", "⌥⇧K", "Alt+Shift+K", "Alt-Shift-k", "Alt+Shift+KeyK", "Alt+Shift+KeyK"],
    ["Ctrl+KeyK", "⌃K", "Ctrl+K", "Ctrl-k", "Control+KeyK", "Control+KeyK"],
    ["Ctrl+Shift+KeyK", "⌃⇧K", "Ctrl+Shift+K", "Ctrl-Shift-k", "Control+Shift+KeyK", "Control+Shift+KeyK"],
    ["Ctrl+Alt+KeyK", "⌃⌥K", "Ctrl+Alt+K", "Ctrl-Alt-k", "Control+Alt+KeyK", "Control+Alt+KeyK"],
    [
      "Ctrl+Alt+Shift+KeyK",
      "⌃⌥⇧K",
      "Ctrl+Alt+Shift+K",
      "Ctrl-Alt-Shift-k",
      "Control+Alt+Shift+KeyK",
      "Control+Alt+Shift+KeyK",
    ],
    ["Mod+KeyK", "⌘K", "Ctrl+K", "Mod-k", "Control+KeyK", "CommandOrControl+KeyK"],
    ["Mod+Shift+KeyK", "⇧⌘K", "Ctrl+Shift+K", "Mod-Shift-k", "Control+Shift+KeyK", "CommandOrControl+Shift+KeyK"],
    ["Mod+Alt+KeyK", "⌥⌘K", "Ctrl+Alt+K", "Mod-Alt-k", "Control+Alt+KeyK", "CommandOrControl+Alt+KeyK"],
    [
      "Mod+Alt+Shift+KeyK",
      "⌥⇧⌘K",
      "Ctrl+Alt+Shift+K",
      "Mod-Alt-Shift-k",
      "Control+Alt+Shift+KeyK",
      "CommandOrControl+Alt+Shift+KeyK",
    ],
    ["Mod+Ctrl+KeyK", "⌃⌘K", "Ctrl+K", "Mod-Ctrl-k", "Control+KeyK", "CommandOrControl+Control+KeyK"],
    [
      "Mod+Ctrl+Shift+KeyK",
      "⌃⇧⌘K",
      "Ctrl+Shift+K",
      "Mod-Ctrl-Shift-k",
      "Control+Shift+KeyK",
      "CommandOrControl+Control+Shift+KeyK",
    ],
    [
      "Mod+Ctrl+Alt+KeyK",
      "⌃⌥⌘K",
      "Ctrl+Alt+K",
      "Mod-Ctrl-Alt-k",
      "Control+Alt+KeyK",
      "CommandOrControl+Control+Alt+KeyK",
    ],
    [
      "Mod+Ctrl+Alt+Shift+KeyK",
      "⌃⌥⇧⌘K",
      "Ctrl+Alt+Shift+K",
      "Mod-Ctrl-Alt-Shift-k",
      "Control+Alt+Shift+KeyK",
      "CommandOrControl+Control+Alt+Shift+KeyK",
    ],
    [
      "Shift+Alt+Mod+KeyK",
      "⌥⇧⌘K",
      "Ctrl+Alt+Shift+K",
      "Mod-Alt-Shift-k",
      "Control+Alt+Shift+KeyK",
      "CommandOrControl+Alt+Shift+KeyK",
    ],
  ])("%s", (binding, mac, linux, editor, accelerator, macAccelerator) => {
    expect(bindingDisplay(binding, MAC)).toBe(mac);
    expect(bindingDisplay(binding, LINUX)).toBe(linux);
    expect(toEditorKey(binding)).toBe(editor);
    expect(toAccelerator(binding)).toBe(accelerator);
    expect(toAccelerator(binding, MAC)).toBe(macAccelerator);
  });

  it("gives empty forms for no binding", () => {
    expect(bindingDisplay("")).toBe("");
    expect(bindingHint("")).toBe("");
    expect(toAccelerator("")).toBe("");
    expect(toEditorKey("")).toBe("");
  });

  it("turns the default quick-entry binding into this system's accelerator", () => {
    expect(toAccelerator(defaultBindings.quickEntry)).toBe("Control+Shift+Space");
  });

  it("puts the display into a tooltip hint", () => {
    expect(bindingHint("Mod+KeyB")).toBe(" (Ctrl+B)");
    expect(bindingHint("Mod+KeyB", MAC)).toBe(" (⌘B)");
  });
});

describe("keys", () => {
  // code, label, editor key of Mod+code
  it.each([
    ["KeyB", "B", "Mod-b"],
    ["Digit7", "7", "Mod-7"],
    ["Space", "Space", "Mod-Space"],
    ["Comma", ",", "Mod-,"],
    ["Period", ".", "Mod-."],
    ["Slash", "/", "Mod-/"],
    ["Backslash", "\\", "Mod-\\"],
    ["Semicolon", ";", "Mod-;"],
    ["Quote", "'", "Mod-'"],
    ["BracketLeft", "[", "Mod-["],
    ["BracketRight", "]", "Mod-]"],
    ["Minus", "-", "Mod--"],
    ["Equal", "=", "Mod-="],
    ["Backquote", "`", "Mod-`"],
    ["Enter", "Enter", "Mod-Enter"],
    ["Backspace", "Backspace", "Mod-Backspace"],
    ["Escape", "Esc", "Mod-Escape"],
    ["ArrowUp", "↑", "Mod-ArrowUp"],
    ["ArrowDown", "↓", "Mod-ArrowDown"],
    ["ArrowLeft", "←", "Mod-ArrowLeft"],
    ["ArrowRight", "→", "Mod-ArrowRight"],
    ["F5", "F5", "Mod-F5"],
    ["Tab", "Tab", "Mod-Tab"],
  ])("%s shows as %s and binds in the editor as %s", (code, label, editor) => {
    expect(keyLabel(code)).toBe(label);
    expect(toEditorKey(`Mod+${code}`)).toBe(editor);
  });
});

describe("bindingFromEvent", () => {
  it.each([
    ["Command+Shift+F on a Mac", press("KeyF", { metaKey: true, shiftKey: true }), MAC, "Mod+Shift+KeyF"],
    ["Control+Option+1 on a Mac", press("Digit1", { ctrlKey: true, altKey: true }), MAC, "Ctrl+Alt+Digit1"],
    [
      "all four on a Mac",
      press("KeyK", { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }),
      MAC,
      "Mod+Ctrl+Alt+Shift+KeyK",
    ],
    ["Shift+A on a Mac", press("KeyA", { shiftKey: true }), MAC, null],
    ["F5 alone on a Mac", press("F5"), MAC, "F5"],
    ["Command alone on a Mac", press("MetaLeft", { metaKey: true }), MAC, null],
    ["Control+B here", press("KeyB", { ctrlKey: true }), LINUX, "Mod+KeyB"],
    ["Super+B here", press("KeyB", { metaKey: true }), LINUX, null],
    ["Super+Control+B here", press("KeyB", { metaKey: true, ctrlKey: true }), LINUX, "Mod+KeyB"],
    [
      "Control+Alt+Shift+1 here",
      press("Digit1", { ctrlKey: true, altKey: true, shiftKey: true }),
      LINUX,
      "Mod+Alt+Shift+Digit1",
    ],
    ["Alt+A here", press("KeyA", { altKey: true }), LINUX, "Alt+KeyA"],
    ["Shift+F5 here", press("F5", { shiftKey: true }), LINUX, "Shift+F5"],
    ["a plain letter here", press("KeyA"), LINUX, null],
    ["Control alone here", press("ControlRight", { ctrlKey: true }), LINUX, null],
    ["the OS key here", press("OSLeft", { ctrlKey: true }), LINUX, null],
    ["Shift alone here", press("Shift", { shiftKey: true, ctrlKey: true }), LINUX, null],
    ["no code", press("", { ctrlKey: true }), LINUX, null],
  ])("%s", (_, event, isMac, expected) => {
    expect(bindingFromEvent(event, isMac)).toBe(expected);
  });

  it("matches a binding exactly and never the empty one", () => {
    const ctrlB = press("KeyB", { ctrlKey: true });
    expect(matchesBinding(ctrlB, "Mod+KeyB")).toBe(true);
    expect(matchesBinding(press("KeyB", { ctrlKey: true, shiftKey: true }), "Mod+KeyB")).toBe(false);
    expect(matchesBinding(ctrlB, "Mod+KeyB", MAC)).toBe(false);
    expect(matchesBinding(press("KeyA"), "")).toBe(false);
  });
});

describe("bindingConflict", () => {
  const before = uiLanguage();
  afterEach(() => setUiLanguage(before));

  const bindings = (changes: Partial<Record<ShortcutAction, string>> = {}) => ({ ...defaultBindings, ...changes });

  it.each([
    ["a reserved combination", "en", bindings(), "italic", "Mod+KeyW", "Close tab"],
    ["the second zoom-in combination", "en", bindings(), "italic", "Mod+Shift+Equal", "Bigger"],
    ["another action's default", "en", bindings(), "italic", "Mod+KeyB", "Bold"],
    ["the action's own binding", "en", bindings(), "bold", "Mod+KeyB", null],
    ["a binding freed by its action", "en", bindings({ bold: "" }), "italic", "Mod+KeyB", null],
    ["a user's binding of another action", "en", bindings({ code: "Mod+KeyJ" }), "link", "Mod+KeyJ", "Code"],
    ["a free combination", "en", bindings(), "italic", "Mod+KeyJ", null],
    ["the empty binding", "en", bindings(), "italic", "", null],
    ["a name of the object prototype", "en", bindings(), "italic", "toString", null],
    ["a reserved combination in Russian", "ru", bindings(), "bold", "Mod+KeyW", "Закрыть вкладку"],
    ["an action in Russian", "ru", bindings(), "italic", "Mod+Shift+Space", "Быстрая запись (из любой программы)"],
  ] as const)("%s", (_, language, effective, action, binding, expected) => {
    setUiLanguage(language);
    expect(bindingConflict(effective, action, binding)).toBe(expected);
  });
});
