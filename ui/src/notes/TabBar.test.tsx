// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { actionContext } from "../model/actions.testing";
import { bindActions } from "../model/boundActions";
import { defaultBindings, setShortcutOs } from "../model/settings/shortcuts";
import { INBOX_ID } from "../model/notes/ids";
import { TabBar, type TabBarProps } from "./TabBar";

const tabs = [INBOX_ID, "Work/Plan", "Ideas"];

beforeEach(() => {
  setUiLanguage("en");
  setShortcutOs("linux");
});
afterEach(cleanup);

function setup(overrides: Partial<TabBarProps> = {}) {
  const handlers = {
    onOpen: vi.fn(),
    onStartRename: vi.fn(),
    onRename: vi.fn(),
    onClose: vi.fn(),
    onCreate: vi.fn(),
    onQuickOpen: vi.fn(),
    onCopy: vi.fn(),
    onReorder: vi.fn(),
    onToggleSidebar: vi.fn(),
  };
  const context = actionContext({ newNote: handlers.onCreate, showQuickOpen: handlers.onQuickOpen });
  const props: TabBarProps = {
    tabs,
    active: "Work/Plan",
    renaming: null,
    compact: false,
    ops: {
      open: handlers.onOpen,
      startRename: handlers.onStartRename,
      rename: handlers.onRename,
      close: handlers.onClose,
      copy: handlers.onCopy,
      reorder: handlers.onReorder,
    },
    actions: bindActions(context, { settingsOpen: false }, { ...defaultBindings }),
    sidebar: { open: false, toggle: handlers.onToggleSidebar },
    ...overrides,
  };
  const view = render(<TabBar {...props} />);
  const tab = (name: string) =>
    screen.getAllByRole("tab").find((t) => t.querySelector(".tab-name")?.textContent === name)!;
  return { ...handlers, view, tab };
}

/** Lays the tabs out side by side, 100 px each, so the drag can tell before from after. */
function layOut(elements: HTMLElement[]) {
  elements.forEach((el, i) => {
    el.getBoundingClientRect = () => ({ left: i * 100, top: 0, width: 100, height: 30 }) as DOMRect;
  });
}

function drag(from: HTMLElement, to: HTMLElement, dx: number, dy = 0, startX = 10) {
  fireEvent.mouseDown(from, { button: 0, clientX: startX, clientY: 10 });
  fireEvent.mouseMove(to, { clientX: startX + dx, clientY: 10 + dy });
  fireEvent.mouseUp(to, { clientX: startX + dx, clientY: 10 + dy });
  fireEvent.click(to);
}

describe("TabBar", () => {
  it("shows the open notes by name, the Inbox first and without a close button", () => {
    const { tab } = setup();
    expect(screen.getAllByRole("tab").map((t) => t.querySelector(".tab-name")?.textContent)).toEqual([
      "Inbox",
      "Plan",
      "Ideas",
    ]);
    expect(tab("Inbox").querySelector(".tab-close")).toBeNull();
    expect(tab("Plan").className).toContain("tab-active");
    expect(tab("Plan").title).toBe("Group “Work”. Double-click to rename");
    expect(within(tab("Plan")).getByRole("button").title).toBe(
      "Close the tab — the note stays in the list on the left (Ctrl+W)",
    );
  });

  it.each([
    ["click opens", (el: HTMLElement) => fireEvent.click(el), "onOpen", true],
    [
      "middle click closes",
      (el: HTMLElement) => fireEvent(el, new MouseEvent("auxclick", { bubbles: true, button: 1 })),
      "onClose",
      false,
    ],
    ["double click renames", (el: HTMLElement) => fireEvent.doubleClick(el), "onStartRename", false],
  ] as const)("%s, on the Inbox only when it opens", (_name, act, handler, inboxToo) => {
    const s = setup();
    act(s.tab("Ideas"));
    expect(s[handler]).toHaveBeenCalledWith("Ideas");
    s[handler].mockClear();
    act(s.tab("Inbox"));
    expect(s[handler]).toHaveBeenCalledTimes(inboxToo ? 1 : 0);
  });

  it("treats a press that moves less than 5 px as a click", () => {
    const s = setup();
    layOut(screen.getAllByRole("tab"));
    drag(s.tab("Ideas"), s.tab("Ideas"), 3, 3);
    expect(s.onReorder).not.toHaveBeenCalled();
    expect(s.onOpen).toHaveBeenCalledWith("Ideas");
  });

  it.each([
    ["before the left half", 130, false],
    ["after the right half", 170, true],
  ])("drops a dragged tab %s of its target and does not open the target", (_name, x, after) => {
    const s = setup();
    layOut(screen.getAllByRole("tab"));
    drag(s.tab("Ideas"), s.tab("Plan"), x - 210, 0, 210);
    expect(s.onReorder).toHaveBeenCalledWith("Ideas", "Work/Plan", after);
    expect(s.onOpen).not.toHaveBeenCalled();
    // The next click is an ordinary one again.
    fireEvent.click(s.tab("Plan"));
    expect(s.onOpen).toHaveBeenCalledWith("Work/Plan");
  });

  it.each([
    ["the window loses the focus", () => fireEvent.blur(window)],
    ["a native drag starts", () => fireEvent.dragStart(window)],
  ])("drops nothing when %s during the drag", (_name, interrupt) => {
    const s = setup();
    layOut(screen.getAllByRole("tab"));
    fireEvent.mouseDown(s.tab("Ideas"), { button: 0, clientX: 210, clientY: 10 });
    fireEvent.mouseMove(s.tab("Plan"), { clientX: 130, clientY: 10 });
    expect(s.tab("Plan").className).toContain("drop-before");
    interrupt();
    fireEvent.mouseUp(s.tab("Plan"), { clientX: 130, clientY: 10 });
    expect(s.onReorder).not.toHaveBeenCalled();
    expect(s.tab("Plan").className).not.toContain("drop-before");
  });

  it("never drags the Inbox", () => {
    const s = setup();
    layOut(screen.getAllByRole("tab"));
    drag(s.tab("Inbox"), s.tab("Ideas"), 250);
    expect(s.onReorder).not.toHaveBeenCalled();
  });

  it("renames in place: Enter reports the name, Escape keeps the old one", () => {
    const s = setup({ renaming: "Work/Plan" });
    const field = screen.getByDisplayValue("Plan");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "Budget" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(s.onRename).toHaveBeenCalledWith("Work/Plan", "Budget");
    cleanup();

    const again = setup({ renaming: "Work/Plan" });
    fireEvent.keyDown(screen.getByDisplayValue("Plan"), { key: "Escape" });
    expect(again.onStartRename).toHaveBeenCalledWith(null);
    expect(again.onRename).not.toHaveBeenCalled();
  });

  it("offers copying on every tab and closing except on the Inbox", () => {
    const s = setup();
    fireEvent.contextMenu(s.tab("Inbox"));
    expect(screen.getAllByRole("menuitem").map((b) => b.textContent)).toEqual([
      "Copy with results",
      "Copy for a spreadsheet (Excel, Google)",
    ]);
    fireEvent.click(screen.getAllByRole("menuitem")[1]);
    expect(s.onCopy).toHaveBeenCalledWith(INBOX_ID, "table");

    fireEvent.contextMenu(s.tab("Ideas"));
    const items = screen.getAllByRole("menuitem");
    expect(items.map((b) => b.textContent)).toContain("Close tab");
    fireEvent.click(items[items.length - 1]);
    expect(s.onClose).toHaveBeenCalledWith("Ideas");
  });

  it("in a narrow window shows one switch button whose menu lists the tabs, new note and go to note", () => {
    const s = setup({ compact: true });
    expect(screen.queryAllByRole("tab")).toEqual([]);
    const button = screen.getByTitle("Open notes");
    expect(button.textContent).toBe("Plan▾");
    fireEvent.click(button);
    const items = screen.getAllByRole("menuitem");
    expect(items.map((b) => b.textContent)).toEqual(["Inbox", "✓Plan", "Ideas", "New noteCtrl+N", "Go to noteCtrl+P"]);
    fireEvent.click(items[2]);
    expect(s.onOpen).toHaveBeenCalledWith("Ideas");
  });
});
