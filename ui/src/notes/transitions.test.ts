import * as Y from "yjs";
import { describe, expect, it } from "vitest";
import { INBOX_ID, type NoteId } from "../model/notes/ids";
import type { NotesStore, OpenNote } from "./storeTypes";
import {
  groupDeleted,
  groupRenamed,
  noteCreated,
  noteDeleted,
  noteRenamed,
  pinToggled,
  scanned,
  withGroupPrefixes,
  workspaceRestored,
  workspaceToSave,
  type Lists,
} from "./transitions";

const shown = (id: NoteId): OpenNote => ({ id, text: "", ytext: new Y.Doc().getText("t"), version: 1, line: null });

/** A library of notes, each with its id as text and a time by position. */
function lists(over: Partial<Lists> & { ids?: NoteId[] } = {}): Lists {
  const ids = over.ids ?? [INBOX_ID, "Ideas", "Work/Plan", "Work/Deep/Memo"];
  return {
    order: ids,
    openTabs: [INBOX_ID, "Ideas", "Work/Plan"],
    pinned: ["Work/Plan"],
    groups: ["Work", "Work/Deep"],
    library: new Map(ids.map((id) => [id, id])),
    modifiedAt: new Map(ids.map((id, i) => [id, i])),
    note: null,
    ...over,
  };
}

const keys = (map: ReadonlyMap<NoteId, unknown> | undefined) => [...(map ?? new Map()).keys()];

describe("noteRenamed", () => {
  it.each([
    ["a tab and pin", "Work/Plan", "Work/Budget", "Work/Plan", "Work/Budget"],
    ["a note into a group", "Ideas", "Work/Ideas", "Ideas", "Work/Ideas"],
    ["a note not shown", "Ideas", "Thoughts", "Work/Plan", "Work/Plan"],
  ])("follows %s everywhere", (_name, from, to, showing, stillShowing) => {
    const s = lists({ note: shown(showing) });
    const c = noteRenamed(s, from, to);
    expect(c.order).toEqual(s.order.map((id) => (id === from ? to : id)));
    expect(c.openTabs).toEqual(s.openTabs.map((id) => (id === from ? to : id)));
    expect(c.pinned).toEqual(s.pinned.map((id) => (id === from ? to : id)));
    expect(c.library?.get(to)).toBe(from);
    expect(c.library?.has(from)).toBe(false);
    expect(c.modifiedAt?.get(to)).toBe(s.modifiedAt.get(from));
    expect(c.note?.id).toBe(stillShowing);
  });

  it("takes the order it is given (a drop that places the note)", () => {
    const order = ["Work/Ideas", INBOX_ID, "Work/Plan", "Work/Deep/Memo"];
    expect(noteRenamed(lists(), "Ideas", "Work/Ideas", order).order).toBe(order);
  });
});

describe("groupRenamed", () => {
  it("moves the group's notes, subgroups, tabs, pins and the shown note, and nothing else", () => {
    const c = groupRenamed(lists({ note: shown("Work/Deep/Memo") }), "Work", "Job");
    expect(c.groups).toEqual(["Job", "Job/Deep"]);
    expect(c.order).toEqual([INBOX_ID, "Ideas", "Job/Plan", "Job/Deep/Memo"]);
    expect(c.openTabs).toEqual([INBOX_ID, "Ideas", "Job/Plan"]);
    expect(c.pinned).toEqual(["Job/Plan"]);
    expect(keys(c.library)).toEqual([INBOX_ID, "Ideas", "Job/Plan", "Job/Deep/Memo"]);
    expect(keys(c.modifiedAt)).toEqual([INBOX_ID, "Ideas", "Job/Plan", "Job/Deep/Memo"]);
    expect(c.note?.id).toBe("Job/Deep/Memo");
  });

  it("leaves a group whose name only starts the same alone", () => {
    const c = groupRenamed(
      lists({ ids: [INBOX_ID, "Work/A", "Workshop/B"], groups: ["Work", "Workshop"] }),
      "Work",
      "Job",
    );
    expect(c.order).toEqual([INBOX_ID, "Job/A", "Workshop/B"]);
    expect(c.groups).toEqual(["Job", "Workshop"]);
  });
});

describe("noteDeleted", () => {
  it.each<[string, NoteId | null, NoteId, NoteId | null]>([
    ["the shown note: its neighbour tab shows", "Work/Plan", "Work/Plan", "Ideas"],
    ["the shown last-but-Inbox tab: the next one shows", "Ideas", "Ideas", "Work/Plan"],
    ["a note not shown: nothing else opens", "Ideas", "Work/Plan", null],
    ["the shown note without a tab: the Inbox shows", "Work/Deep/Memo", "Work/Deep/Memo", INBOX_ID],
    ["with nothing shown", null, "Ideas", null],
  ])("%s", (_name, showing, id, show) => {
    const s = lists({ note: showing === null ? null : shown(showing) });
    const { change, show: next } = noteDeleted(s, id);
    expect(next).toBe(show);
    expect(change.order).not.toContain(id);
    expect(change.openTabs).not.toContain(id);
    expect(change.pinned).not.toContain(id);
    expect(change.library?.has(id)).toBe(false);
    expect(change.order).toHaveLength(s.order.length - 1);
  });
});

describe("groupDeleted", () => {
  it.each([
    ["Work", [INBOX_ID, "Ideas"], [], "Work/Plan", true],
    ["Work/Deep", [INBOX_ID, "Ideas", "Work/Plan"], ["Work"], "Work/Plan", false],
    ["Work/Deep", [INBOX_ID, "Ideas", "Work/Plan"], ["Work"], "Work/Deep/Memo", true],
  ])("removes %s with what is inside", (path, order, groups, showing, showInbox) => {
    const r = groupDeleted(lists({ note: shown(showing) }), path);
    expect(r.change.order).toEqual(order);
    expect(r.change.groups).toEqual(groups);
    expect(keys(r.change.library)).toEqual(order);
    expect(r.change.openTabs).toEqual([INBOX_ID, "Ideas", "Work/Plan"].filter((id) => order.includes(id)));
    expect(r.showInbox).toBe(showInbox);
  });
});

describe("scanned", () => {
  it("drops what is gone from every list, adds what is new, and takes the texts read again", () => {
    const s = lists();
    const scan = {
      notes: [
        { id: INBOX_ID, modified: 5 },
        { id: "Work/Deep/Memo", modified: 6 },
        { id: "New", modified: 7 },
      ],
      groups: ["Work", "Work/Deep"],
    };
    const c = scanned(s, scan, new Map([["New", "fresh"]]));
    expect(c.order).toEqual([INBOX_ID, "Work/Deep/Memo", "New"]);
    expect(c.openTabs).toEqual([INBOX_ID]);
    expect(c.pinned).toEqual([]);
    expect([...(c.library ?? [])]).toEqual([
      [INBOX_ID, INBOX_ID],
      ["Work/Deep/Memo", "Work/Deep/Memo"],
      ["New", "fresh"],
    ]);
    expect([...(c.modifiedAt ?? [])]).toEqual([
      [INBOX_ID, 5],
      ["Work/Deep/Memo", 6],
      ["New", 7],
    ]);
  });
});

describe("workspaceRestored", () => {
  const present = new Set([INBOX_ID, "Ideas", "Plan"]);
  it.each([
    ["nothing saved", null, [INBOX_ID, "Ideas", "Plan"], [INBOX_ID], [], INBOX_ID],
    [
      "a saved workspace",
      { order: ["Plan", "Ideas"], open: ["Plan"], active: "Plan", pinned: ["Ideas", "Ideas"] },
      [INBOX_ID, "Plan", "Ideas"],
      [INBOX_ID, "Plan"],
      ["Ideas"],
      "Plan",
    ],
    [
      "notes gone since",
      { order: ["Gone", "Ideas"], open: ["Gone", "Ideas"], active: "Gone", pinned: ["Gone"] },
      [INBOX_ID, "Ideas", "Plan"],
      [INBOX_ID, "Ideas"],
      [],
      INBOX_ID,
    ],
  ])("with %s", (_name, saved, order, openTabs, pinned, active) => {
    expect(workspaceRestored(saved, present)).toEqual({ order, openTabs, pinned, active });
  });
});

describe("workspaceToSave", () => {
  const base = { ...lists(), ready: true, note: shown("Ideas"), marks: {}, tagColors: {}, error: null } as NotesStore;
  it.each<[string, Partial<NotesStore>, boolean]>([
    ["the order", { order: ["Ideas", INBOX_ID] }, true],
    ["the tabs", { openTabs: [INBOX_ID] }, true],
    ["the pins", { pinned: [] }, true],
    ["the shown note", { note: shown("Work/Plan") }, true],
    ["a new record of the same shown note", { note: shown("Ideas") }, false],
    ["only the texts", { library: new Map() }, false],
    ["the error", { error: "x" }, false],
  ])("saves after a change of %s: %s", (_name, change, saves) => {
    const saved = workspaceToSave(base, { ...base, ...change });
    expect(saved !== null).toBe(saves);
    if (saved) expect(saved.active).toBe(change.note?.id ?? "Ideas");
  });

  it("saves nothing before the library is read or while no note is shown", () => {
    expect(workspaceToSave({ ...base, ready: false }, { ...base, ready: false, order: [] })).toBeNull();
    expect(workspaceToSave(base, { ...base, note: null, order: [] })).toBeNull();
  });
});

describe("small changes", () => {
  it.each([
    [["A"], "B", ["A", "B"]],
    [["A", "B"], "A", ["B"]],
  ])("pinToggled %j with %s", (pinned, id, after) => {
    expect(pinToggled({ pinned }, id).pinned).toEqual(after);
  });

  it("noteCreated puts the note last with its text", () => {
    const c = noteCreated(lists(), "Work/New", "hi");
    expect(c.order?.at(-1)).toBe("Work/New");
    expect(c.library?.get("Work/New")).toBe("hi");
  });

  it.each([
    ["Top", ["Work"]],
    ["Work/Deep/X", ["Work", "Work/Deep"]],
    ["Work/X", ["Work"]],
    ["A/B/C", ["Work", "A", "A/B"]],
  ])("withGroupPrefixes for %s", (id, groups) => {
    expect(withGroupPrefixes(["Work"], id)).toEqual(groups);
  });
});
