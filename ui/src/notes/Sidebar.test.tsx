// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { createMemoryStorage, setSettingsStorage } from "../model/settings/storage";
import { INBOX_ID } from "../model/notes/ids";
import type { NoteMark } from "../model/notes/marks";
import { actionContext } from "../model/actions.testing";
import { bindActions } from "../model/boundActions";
import { setShortcutOs } from "../model/settings/shortcuts";
import { Sidebar, type SidebarNotes, type SidebarProps } from "./Sidebar";
import { SEARCH_HITS_PAGE as HITS_PAGE } from "../model/notes/search";

const library = {
  [INBOX_ID]: "",
  "Work/Plan": "budget 100\nrent 50\nbudget left",
  Ideas: "garden",
  Old: "old budget",
};
const order = [INBOX_ID, "Ideas", "Old", "Work/Plan"];
const marks: Record<string, NoteMark> = {
  Ideas: { tags: ["home"], archived: false },
  Old: { tags: ["past"], archived: true },
};

beforeEach(() => {
  setUiLanguage("en");
  setSettingsStorage(createMemoryStorage());
  setShortcutOs("linux");
});
afterEach(cleanup);

type SetupOptions = Partial<Omit<SidebarProps, "notes">> & Partial<SidebarNotes>;

function setup(overrides: SetupOptions = {}) {
  const handlers = {
    onSort: vi.fn(),
    onOpen: vi.fn(),
    onStartRename: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onDrop: vi.fn(),
    onCreateNote: vi.fn(),
    onCreateGroup: vi.fn(),
    onRenameGroup: vi.fn(),
    onDeleteGroup: vi.fn(),
    onCopy: vi.fn(),
    listTrash: vi.fn(async () => []),
    onRestore: vi.fn(),
    onTogglePin: vi.fn(),
    onTags: vi.fn(),
    onArchive: vi.fn(),
    onTagColor: vi.fn(),
    onMove: vi.fn(),
  };
  const { pinned, modifiedAt, library: ownLibrary, order: ownOrder, marks: ownMarks, ...rest } = overrides;
  const props: SidebarProps = {
    notes: {
      library: ownLibrary ?? library,
      order: ownOrder ?? order,
      groups: ["Work", "Empty"],
      marks: ownMarks ?? marks,
      tagColors: {},
      pinned: pinned ?? new Set(),
      modifiedAt: modifiedAt ?? {},
    },
    active: null,
    renaming: null,
    sort: "manual",
    onSort: handlers.onSort,
    ops: {
      open: handlers.onOpen,
      startRename: handlers.onStartRename,
      rename: handlers.onRename,
      remove: handlers.onDelete,
      drop: handlers.onDrop,
      createNote: handlers.onCreateNote,
      createGroup: handlers.onCreateGroup,
      renameGroup: handlers.onRenameGroup,
      deleteGroup: handlers.onDeleteGroup,
      copy: handlers.onCopy,
      listTrash: handlers.listTrash,
      restore: handlers.onRestore,
      togglePin: handlers.onTogglePin,
      setTags: handlers.onTags,
      setArchived: handlers.onArchive,
      setTagColor: handlers.onTagColor,
      moveTo: handlers.onMove,
    },
    actions: bindActions(actionContext(), { settingsOpen: false }, { newNote: "Mod+KeyN" }),
    lights: false,
    ...rest,
  };
  const view = render(<Sidebar {...props} />);
  const names = (root: ParentNode = view.container.querySelector(".note-list")!) =>
    [...root.querySelectorAll(".note-item .note-name, .group-head .note-name")].map((n) => n.textContent);
  const row = (name: string) =>
    [...view.container.querySelectorAll<HTMLElement>(".note-item, .group-head")].find(
      (r) => r.querySelector(".note-name")?.textContent === name,
    )!;
  const search = view.container.querySelector<HTMLInputElement>("input.search")!;
  return { ...handlers, view, names, row, search };
}

describe("Sidebar list", () => {
  it("shows the Inbox tile, the top-level notes, the groups with counts and the archive apart", () => {
    const s = setup();
    expect(s.names()).toEqual(["Inbox", "Ideas", "Empty", "Work", "Plan"]);
    expect(s.row("Inbox").className).toContain("pinned-tile");
    expect(s.row("Empty").querySelector(".group-count")?.textContent).toBe("0");
    expect(s.view.container.querySelector(".group-empty")?.textContent).toBe("Drop a note here");
    expect(s.row("Work").querySelector(".group-count")?.textContent).toBe("1");
    const archive = screen.getByTitle(/Notes put away in the archive/);
    expect(archive.textContent).toBe("Archive1");
    fireEvent.click(archive);
    expect(s.names(s.view.container.querySelector(".archive-list")!)).toEqual(["Old"]);
  });

  it("puts pinned notes into tiles after the Inbox, and marks them with a pin in the tag filter's list", () => {
    const s = setup({ pinned: new Set(["Ideas"]) });
    const tiles = s.view.container.querySelector(".pinned-tiles")!;
    expect(s.names(tiles)).toEqual(["Inbox", "Ideas"]);
    expect(s.names()).toEqual(["Inbox", "Ideas", "Empty", "Work", "Plan"]);
    expect(s.row("Ideas").querySelector(".note-pin")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "home" }));
    expect(s.names()).toEqual(["Ideas"]);
    expect(s.row("Ideas").querySelector(".note-pin")).not.toBeNull();
  });

  it("filters by a tag of the visible notes and clears the filter on a second press", () => {
    const s = setup();
    const filter = screen.getByRole("toolbar", { name: "Show notes with a tag" });
    // The archived note's tag is no choice.
    expect([...filter.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["All", "home"]);
    const home = screen.getByRole("button", { name: "home" });
    fireEvent.click(home);
    expect(home.getAttribute("aria-pressed")).toBe("true");
    expect(s.names()).toEqual(["Ideas"]);
    fireEvent.click(home);
    expect(s.names()).toContain("Work");
  });

  it("lists the notes under date captions when sorted by change time", () => {
    const now = Date.now();
    const s = setup({ sort: "modified", modifiedAt: { Ideas: now, "Work/Plan": now } });
    expect([...s.view.container.querySelectorAll(".list-caption")].map((c) => c.textContent)).toEqual([
      "Today",
      "Groups",
    ]);
  });
});

describe("Sidebar search", () => {
  it("finds archived notes with their mark and up to three matching lines, and opens a line", () => {
    const s = setup();
    fireEvent.change(s.search, { target: { value: "budget" } });
    expect(s.names()).toEqual(["Old", "Plan"]);
    expect(s.row("Old").textContent).toContain("archived");
    expect(s.row("Plan").querySelector(".note-group")?.textContent).toBe("Work");
    const hits = [...s.view.container.querySelectorAll<HTMLElement>(".note-hit")];
    expect(hits.map((h) => h.textContent)).toEqual(["old budget", "budget 100", "budget left"]);
    fireEvent.click(hits[2]);
    expect(s.onOpen).toHaveBeenCalledWith("Work/Plan", 2);
  });

  it.each([
    ["a line", "rent", ["Work/Plan", 1]],
    ["a name only", "idea", ["Ideas", undefined]],
    ["nothing", "zzz", null],
  ] as const)("Enter opens the first hit that matched %s", (_name, query, opened) => {
    const s = setup();
    fireEvent.change(s.search, { target: { value: query } });
    fireEvent.keyDown(s.search, { key: "Enter" });
    if (opened) expect(s.onOpen).toHaveBeenCalledWith(...opened);
    else expect(s.onOpen).not.toHaveBeenCalled();
  });

  it("draws a page of hits at a time, the next when the list is scrolled to its end", () => {
    const many = Object.fromEntries(Array.from({ length: 2 * HITS_PAGE + 30 }, (_, i) => [`n${i}`, `milk ${i}`]));
    const s = setup({ library: many, order: Object.keys(many), marks: {} });
    fireEvent.change(s.search, { target: { value: "milk" } });
    const list = s.view.container.querySelector<HTMLElement>(".note-list")!;
    const drawn = () => [...list.querySelectorAll(".note-hit")].map((h) => h.textContent);
    expect(drawn()).toEqual(Array.from({ length: HITS_PAGE }, (_, i) => `milk ${i}`));
    // Far from the end (jsdom lays nothing out, so the sizes are set by hand).
    Object.defineProperties(list, {
      scrollHeight: { configurable: true, value: 10_000 },
      clientHeight: { configurable: true, value: 500 },
    });
    fireEvent.scroll(list, { target: { scrollTop: 1000 } });
    expect(drawn()).toHaveLength(HITS_PAGE);
    fireEvent.scroll(list, { target: { scrollTop: 9500 } });
    expect(drawn()).toHaveLength(2 * HITS_PAGE);
    fireEvent.scroll(list, { target: { scrollTop: 9500 } });
    fireEvent.scroll(list, { target: { scrollTop: 9500 } });
    expect(drawn()).toEqual(Array.from({ length: 2 * HITS_PAGE + 30 }, (_, i) => `milk ${i}`));
    // A new query starts again from its first page.
    fireEvent.change(s.search, { target: { value: "milk 1" } });
    expect(drawn()).toHaveLength(HITS_PAGE);
    expect(drawn()[0]).toBe("milk 1");
  });

  it("clears the query on Escape", () => {
    const s = setup();
    fireEvent.change(s.search, { target: { value: "zzz" } });
    expect(screen.getByText("Nothing found")).toBeTruthy();
    fireEvent.keyDown(s.search, { key: "Escape" });
    expect(s.search.value).toBe("");
    expect(s.names()).toContain("Ideas");
  });
});

describe("Sidebar rows", () => {
  it("asks before deleting a note on Backspace, and never for the Inbox", () => {
    const s = setup();
    fireEvent.keyDown(s.row("Inbox"), { key: "Backspace" });
    fireEvent.doubleClick(s.row("Inbox"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(s.onStartRename).not.toHaveBeenCalled();

    fireEvent.keyDown(s.row("Ideas"), { key: "Delete" });
    const prompt = screen.getByRole("alertdialog", { name: "Move “Ideas” to trash?" });
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(s.onDelete).toHaveBeenCalledWith("Ideas");
    expect(prompt.isConnected).toBe(false);
  });

  it("gives the Inbox's menu tags and copying only, other notes pin, archive, delete and move", () => {
    const s = setup();
    fireEvent.contextMenu(s.row("Inbox"));
    const menu = () => screen.getByRole("menu");
    expect(menu().querySelectorAll(".note-menu-item").length).toBe(2);
    expect(menu().textContent).not.toContain("Pin");
    expect(menu().textContent).toContain("home");
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.contextMenu(s.row("Work/Plan".split("/")[1]));
    fireEvent.click(screen.getByText("Move to group"));
    const choices = [...menu().querySelectorAll(".note-menu-groups button")].map((b) => b.textContent);
    expect(choices).toEqual(["No group", "✓ Work", "Empty"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Empty" }));
    expect(s.onMove).toHaveBeenCalledWith("Work/Plan", "Empty");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("adds a known tag from the note menu and keeps the menu open", () => {
    const s = setup();
    fireEvent.contextMenu(s.row("Ideas"));
    fireEvent.click(screen.getByRole("button", { name: "past" }));
    expect(s.onTags).toHaveBeenCalledWith("Ideas", ["home", "past"]);
    fireEvent.click(screen.getByRole("button", { name: "✓ home" }));
    expect(s.onTags).toHaveBeenLastCalledWith("Ideas", []);
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("drops a note on a group head into the group", () => {
    const s = setup();
    const ideas = s.row("Ideas");
    const work = s.row("Work");
    fireEvent.mouseDown(ideas, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(work, { clientX: 10, clientY: 40 });
    expect(work.className).toContain("drop-into");
    expect(ideas.className).toContain("is-dragged");
    expect(document.body.classList.contains("is-reordering")).toBe(true);
    fireEvent.mouseUp(work, { clientX: 10, clientY: 40 });
    fireEvent.click(work);
    expect(s.onDrop).toHaveBeenCalledWith("Ideas", "group:Work", expect.any(Boolean));
    expect(s.row("Plan")).toBeTruthy(); // the swallowed click did not fold the group
    expect(document.body.classList.contains("is-reordering")).toBe(false);
  });

  it("asks before moving a group to the trash, naming its notes", () => {
    const s = setup();
    fireEvent.contextMenu(s.row("Work"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Move group to trash" }));
    screen.getByRole("alertdialog", { name: "Move group “Work” and 1 note to trash?" });
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(s.onDeleteGroup).toHaveBeenCalledWith("Work");
  });

  it("names a new subgroup inside its parent", () => {
    const s = setup();
    fireEvent.contextMenu(s.row("Work"));
    fireEvent.click(screen.getByRole("menuitem", { name: "New subgroup" }));
    const field = screen.getByDisplayValue("New group");
    fireEvent.change(field, { target: { value: "Q3" } });
    fireEvent.blur(field);
    expect(s.onCreateGroup).toHaveBeenCalledWith("Q3", "Work");
  });
});
