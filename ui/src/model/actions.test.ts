import { describe, expect, it, vi, type Mock } from "vitest";
import { actionLabel, actionTable, isActionId, type ActionContext, type ActionId } from "./actions";
import { actionContext } from "./actions.testing";
import { actionBinding, bindActions } from "./boundActions";
import { defaultBindings, reservedBindings, shortcutActions, shortcutGroupOf } from "./settings/shortcuts";
import { en } from "./settings/texts/en";
import { ru } from "./settings/texts/ru";

describe("the action table", () => {
  it("gives every action one record, a name in both languages and a distinct default binding", () => {
    const ids = actionTable.map((a) => a.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const a of actionTable) {
      expect(actionLabel(a.id, en), a.id).toMatch(/\S/);
      expect(actionLabel(a.id, ru), a.id).toMatch(/\S/);
    }
    const bound = actionTable.map((a): string => a.binding).filter((b) => b !== "");
    expect(new Set(bound).size).toBe(bound.length);
  });

  it("is where the shortcut settings take their actions, groups and defaults from", () => {
    const assignable = actionTable.filter((a) => a.assignable);
    expect(shortcutActions).toEqual(assignable.map((a) => a.id));
    for (const a of assignable) {
      expect(defaultBindings[a.id]).toBe(a.binding);
      expect(shortcutGroupOf[a.id]).toBe(a.group);
    }
  });

  it.each([
    ["closeTab", "closeTab"],
    ["zoomIn", "zoomIn"],
    ["zoomOut", "zoomOut"],
    ["zoomReset", "zoomReset"],
  ] as const)("keeps the fixed command %s on a reserved binding", (id, command) => {
    const record = actionTable.find((a) => a.id === id)!;
    expect(record.assignable).toBe(false);
    expect(reservedBindings[record.binding]).toBe(command);
  });

  it("has a body for every action but the one the system runs", () => {
    for (const a of actionTable) expect("run" in a, a.id).toBe(a.scope !== "system");
  });

  it("knows its ids", () => {
    expect(isActionId("newNote")).toBe(true);
    expect(isActionId("toString")).toBe(false);
  });
});

describe("bindActions", () => {
  type Spied = { [K in keyof ActionContext]: Mock<ActionContext[K]> };
  const calls = (): Spied => ({
    searchNotes: vi.fn(),
    newNote: vi.fn(),
    showQuickOpen: vi.fn(),
    toggleSettings: vi.fn(),
    closeTab: vi.fn(),
    zoom: vi.fn(),
    format: vi.fn(),
    showHistory: vi.fn(),
    checkForUpdates: vi.fn(),
    uninstall: vi.fn(),
    dictate: vi.fn(),
  });

  it.each([
    ["search", false, "searchNotes", []],
    ["newNote", false, "newNote", []],
    ["quickOpen", false, "showQuickOpen", []],
    ["settings", false, "toggleSettings", []],
    ["settings", true, "toggleSettings", []],
    ["closeTab", true, "closeTab", []],
    ["zoomIn", false, "zoom", [1]],
    ["zoomOut", true, "zoom", [-1]],
    ["zoomReset", false, "zoom", [0]],
    ["bold", false, "format", ["bold"]],
    ["checklist", false, "format", ["checklist"]],
    ["whatsNew", true, "showHistory", []],
    ["checkUpdates", false, "checkForUpdates", []],
    ["uninstall", true, "uninstall", []],
    ["dictate", false, "dictate", []],
  ] as const)("runs %s (settings open: %s) through the context's %s", (id, settingsOpen, member, args) => {
    const context = calls();
    expect(bindActions(context, { settingsOpen }, defaultBindings).run(id)).toBe(true);
    expect(context[member]).toHaveBeenCalledWith(...args);
    const others = Object.entries(context).filter(([name, fn]) => name !== member && fn.mock.calls.length > 0);
    expect(others).toEqual([]);
  });

  it.each(["search", "newNote", "quickOpen", "bold", "dictate"] as const)(
    "does not run %s while the settings are open",
    (id) => {
      const context = calls();
      const actions = bindActions(context, { settingsOpen: true }, defaultBindings);
      expect(actions.enabled(id)).toBe(false);
      expect(actions.run(id)).toBe(false);
      expect(Object.values(context).every((fn) => fn.mock.calls.length === 0)).toBe(true);
    },
  );

  it.each<ActionId>(["quickEntry"])("runs nothing for %s, which the system carries out", (id) => {
    expect(bindActions(calls(), { settingsOpen: false }, defaultBindings).run(id)).toBe(false);
  });

  it("shows the user's keys for an action they may change and the fixed keys for the others", () => {
    const bindings = { ...defaultBindings, newNote: "Mod+Alt+KeyN", quickOpen: "" };
    const actions = bindActions(actionContext(), { settingsOpen: false }, bindings);
    expect(actions.keys("newNote")).toBe("Ctrl+Alt+N");
    expect(actions.hint("newNote")).toBe(" (Ctrl+Alt+N)");
    expect(actions.keys("quickOpen")).toBe("");
    expect(actions.hint("quickOpen")).toBe("");
    expect(actions.hint("closeTab")).toBe(" (Ctrl+W)");
    expect(actionBinding("closeTab", { ...bindings })).toBe("Mod+KeyW");
    expect(actionBinding("search", {})).toBe(defaultBindings.search);
  });
});
