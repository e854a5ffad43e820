import { describe, expect, it } from "vitest";
import { INBOX_ID as IN } from "./ids";
import { dateSection, groupTree, sectionsByDate, sortNotes } from "./listing";

describe("sortNotes", () => {
  const ids = ["b", "Work/a", IN, "c"];
  const modified = new Map([
    ["b", 30],
    ["Work/a", 10],
    ["c", 20],
  ]);
  it.each([
    ["manual", [], [IN, "b", "Work/a", "c"]],
    ["name", [], [IN, "Work/a", "b", "c"]],
    ["name", ["c"], [IN, "c", "Work/a", "b"]],
    ["modified", [], [IN, "b", "c", "Work/a"]],
    ["modified", ["Work/a", "b"], [IN, "b", "Work/a", "c"]],
    ["unknown", ["c"], [IN, "c", "b", "Work/a"]],
  ])("%s with pins %j", (mode, pinned, result) => {
    expect(sortNotes(ids, mode, new Set(pinned), modified)).toEqual(result);
  });

  it("takes a plain record of times and counts a missing time as 0", () => {
    const record = { b: 1, constructor: 5 } as Record<string, number>;
    expect(sortNotes(["a", "b", "constructor", "toString"], "modified", [], record)).toEqual([
      "constructor",
      "b",
      "a",
      "toString",
    ]);
  });
});

describe("groupTree", () => {
  // Russian collation puts Cyrillic names before Latin ones.
  it("nests groups, sorts them by name, counts notes of sub-groups", () => {
    const tree = groupTree([IN, "Я/x", "Work/2025/Q1", "Work/b", "Work/a", "top"], ["Empty", "Work", "Deep/er/est"]);
    expect(tree.notes).toEqual([IN, "top"]);
    const summary = (nodes: typeof tree.groups): unknown =>
      nodes.map((n) => [n.path, n.name, n.notes, n.total, summary(n.groups)]);
    expect(summary(tree.groups)).toEqual([
      ["Я", "Я", ["Я/x"], 1, []],
      ["Deep", "Deep", [], 0, [["Deep/er", "er", [], 0, [["Deep/er/est", "est", [], 0, []]]]]],
      ["Empty", "Empty", [], 0, []],
      ["Work", "Work", ["Work/b", "Work/a"], 3, [["Work/2025", "2025", ["Work/2025/Q1"], 1, []]]],
    ]);
  });
});

describe("dateSection", () => {
  const now = new Date(2025, 2, 7, 0, 1);
  it.each([
    [new Date(2025, 2, 6, 23, 59), "yesterday"],
    [new Date(2025, 2, 7, 0, 0), "today"],
    [new Date(2025, 2, 9, 12, 0), "today"],
    [new Date(2025, 2, 5, 12, 0), "week"],
    [new Date(2025, 2, 1, 23, 0), "week"],
    [new Date(2025, 1, 28, 0, 30), "earlier"],
  ])("%s is %s", (time, section) => {
    expect(dateSection(time.getTime(), now)).toBe(section);
  });

  it.each([0, undefined, null])("no time (%s) is earlier", (ms) => {
    expect(dateSection(ms, now)).toBe("earlier");
  });

  it("groups ids by section in the fixed order, dropping empty sections", () => {
    const times = { a: new Date(2025, 1, 1).getTime(), b: now.getTime(), c: new Date(2025, 2, 6, 9).getTime(), d: 0 };
    expect(sectionsByDate(["a", "b", "c", "d"], times, now)).toEqual([
      { section: "today", ids: ["b"] },
      { section: "yesterday", ids: ["c"] },
      { section: "earlier", ids: ["a", "d"] },
    ]);
  });
});
