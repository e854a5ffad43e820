import { describe, expect, it } from "vitest";
import { INBOX_ID as IN } from "./ids";
import { addTab, closeTabIn, insertTab, isNameFree, keepTabs, orderWithInbox, planDrop, rebaseAll } from "./order";

describe("orderWithInbox", () => {
  it.each([
    [
      ["b", "a"],
      ["a", "b", "c"],
      [IN, "b", "a", "c"],
    ],
    [
      ["gone", "b"],
      ["b", "Яблоко", "арбуз", "Банан"],
      [IN, "b", "арбуз", "Банан", "Яблоко"],
    ],
    [
      ["a", IN],
      [IN, "a"],
      [IN, "a"],
    ],
    [[], [], [IN]],
    [["a", "a"], ["a"], [IN, "a"]],
  ])("saved %j, ids %j", (saved, ids, order) => {
    expect(orderWithInbox(saved, ids)).toEqual(order);
  });
});

describe("insertTab", () => {
  const tabs = [IN, "a", "b", "c"];
  it.each([
    ["c", "a", false, [IN, "c", "a", "b"]],
    ["a", "c", true, [IN, "b", "c", "a"]],
    ["c", IN, false, [IN, "c", "a", "b"]],
    ["c", IN, true, [IN, "c", "a", "b"]],
    ["c", "missing", true, [IN, "c", "a", "b"]],
    ["d", "b", false, [IN, "a", "d", "b", "c"]],
  ])("%s beside %s (after %s)", (id, target, after, result) => {
    expect(insertTab(tabs, id, target, after)).toEqual(result);
  });

  it.each([
    [IN, "b"],
    ["b", "b"],
  ])("leaves the list alone when moving %s onto %s", (id, target) => {
    expect(insertTab(tabs, id, target, true)).toBe(tabs);
  });
});

describe("tabs", () => {
  it("keeps the Inbox first and each tab once", () => {
    expect(keepTabs(["a", IN, "b", "a", "c"], (id) => id !== "b")).toEqual([IN, "a", "c"]);
    expect(keepTabs([], () => false)).toEqual([IN]);
  });

  it("adds a tab once", () => {
    const tabs = [IN, "a"];
    expect(addTab(tabs, "b")).toEqual([IN, "a", "b"]);
    expect(addTab(tabs, "a")).toBe(tabs);
  });

  it.each([
    ["the active last tab", [IN, "a", "b"], "b", "b", [IN, "a"], "a"],
    ["the active middle tab", [IN, "a", "b"], "a", "a", [IN, "b"], "b"],
    ["the only tab besides the Inbox", [IN, "a"], "a", "a", [IN], IN],
    ["an inactive tab", [IN, "a", "b"], "a", "b", [IN, "b"], "b"],
    ["the Inbox", [IN, "a"], IN, IN, [IN, "a"], IN],
    ["a tab that is not open", [IN, "a"], "x", "a", [IN, "a"], "a"],
  ])("closing %s", (_, tabs, id, active, open, nowActive) => {
    expect(closeTabIn(tabs, id, active)).toEqual({ open, active: nowActive });
  });

  it("rebases every path inside the moved group", () => {
    expect(rebaseAll(["a/b/c", "a/bc", "a/b"], "a/b", "x")).toEqual(["x/c", "a/bc", "x"]);
  });
});

describe("isNameFree", () => {
  const order = [IN, "Plan", "Work/Plan", "Work/Ideas"];
  it.each([
    [null, "plan", undefined, false],
    [null, "PLAN", "Plan", true],
    ["Work", "plan", "Plan", false],
    ["Work", "Notes", undefined, true],
    ["Work/Sub", "Plan", undefined, true],
  ])("in %s, %s (own %s) is free: %s", (group, name, own, free) => {
    expect(isNameFree(order, group, name, own)).toBe(free);
  });
});

describe("planDrop", () => {
  const texts = {
    groupThere: (name: string) => `there: ${name}`,
    nameTakenIn: (group: string | null, name: string) => `taken in ${group ?? "top"}: ${name}`,
  };
  const lists = {
    order: [IN, "Plan", "Work/Plan", "Work/Ideas", "Work/2025/Q1", "Home/Ideas", "Notes"],
    groups: ["Work", "Work/2025", "Home", "Home/work"],
  };
  it.each([
    ["group onto itself", "group:Work", "group:Work", { kind: "none" }],
    ["group onto its sub-group", "group:Work", "group:Work/2025", { kind: "none" }],
    ["group onto its own note", "group:Work", "Work/Ideas", { kind: "none" }],
    ["group onto its parent", "group:Work/2025", "group:Work", { kind: "none" }],
    ["group onto a top-level note when it is top level", "group:Home", "Plan", { kind: "none" }],
    ["group where a group of that name is", "group:Work", "group:Home", { kind: "error", message: "there: Work" }],
    ["group to the top level", "group:Work/2025", "Plan", { kind: "move-group", from: "Work/2025", to: "2025" }],
    ["group into another", "group:Work/2025", "group:Home", { kind: "move-group", from: "Work/2025", to: "Home/2025" }],
    ["the Inbox", IN, "group:Work", { kind: "none" }],
    ["note onto its own group", "Work/Ideas", "group:Work", { kind: "none" }],
    [
      "note before a note of its group",
      "Notes",
      "Plan",
      { kind: "reorder", order: [IN, "Notes", "Plan", "Work/Plan", "Work/Ideas", "Work/2025/Q1", "Home/Ideas"] },
    ],
    ["note onto a group holding its name", "Plan", "group:Work", { kind: "error", message: "taken in Work: Plan" }],
    [
      "note onto a note of a group holding its name",
      "Work/Ideas",
      "Home/Ideas",
      { kind: "error", message: "taken in Home: Ideas" },
    ],
    ["note to a top level holding its name", "Work/Plan", "Notes", { kind: "error", message: "taken in top: Plan" }],
    [
      "note into a group",
      "Notes",
      "group:Work/2025",
      {
        kind: "move-note",
        from: "Notes",
        to: "Work/2025/Notes",
        order: [IN, "Plan", "Work/Plan", "Work/Ideas", "Work/2025/Q1", "Home/Ideas", "Work/2025/Notes"],
      },
    ],
    [
      "note after a note of another group",
      "Notes",
      "Work/Plan",
      {
        kind: "move-note",
        from: "Notes",
        to: "Work/Notes",
        order: [IN, "Plan", "Work/Plan", "Work/Notes", "Work/Ideas", "Work/2025/Q1", "Home/Ideas"],
      },
    ],
  ])("%s", (_, dragged, target, plan) => {
    const after = dragged === "Notes" && target === "Work/Plan";
    expect(planDrop(lists, dragged, target, after, texts)).toEqual(plan);
  });

  it("refuses to move a group so deep that its content leaves the library", () => {
    const g7 = "a/b/c/d/e/f/g";
    const deep = {
      order: [IN, `${g7}/n`, "x/y/Note"],
      groups: ["a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/f", g7, "x", "x/y"],
    };
    expect(planDrop(deep, "group:x", `group:${g7}`, false, texts)).toEqual({ kind: "none" });
    expect(planDrop(deep, "group:x/y", `group:${g7}`, false, texts)).toEqual({
      kind: "move-group",
      from: "x/y",
      to: `${g7}/y`,
    });
    const noteOnly = {
      order: [IN, "x/Note"],
      groups: ["a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/f", g7, "x"],
    };
    expect(planDrop(noteOnly, "group:x", `group:${g7}`, false, texts)).toEqual({
      kind: "move-group",
      from: "x",
      to: `${g7}/x`,
    });
  });
});
