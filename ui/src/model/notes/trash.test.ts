import { describe, expect, it } from "vitest";
import { freeTrashName, parseTrashName, restorableName, sortTrash, trashName, trashStamp } from "./trash";

const AT = new Date(Date.UTC(2025, 2, 7, 14, 5, 9, 750));
const AT_MS = Date.UTC(2025, 2, 7, 14, 5, 9);

describe("trash names", () => {
  it("stamps the UTC time to the second", () => {
    expect(trashStamp(AT)).toBe("2025-03-07-14-05-09");
    expect(trashName("Plan", "note", AT)).toBe("Plan 2025-03-07-14-05-09.md");
    expect(trashName("Work", "group", AT)).toBe("Work 2025-03-07-14-05-09");
  });

  it.each([
    ["Plan 2025-03-07-14-05-09.md", false, { name: "Plan", kind: "note", deleted: AT_MS }],
    ["Plan 2025-03-07-14-05-09.md", true, null],
    ["Work 2025-03-07-14-05-09", true, { name: "Work", kind: "group", deleted: AT_MS }],
    ["Work 2025-03-07-14-05-09", false, null],
    ["Plan.md", false, null],
    ["Plan 2025-03-07.md", false, null],
    ["Plan2025-03-07-14-05-09.md", false, null],
    [" 2025-03-07-14-05-09.md", false, { name: "", kind: "note", deleted: AT_MS }],
    [
      "A 2024-01-01-00-00-00 2025-03-07-14-05-09.md",
      false,
      { name: "A 2024-01-01-00-00-00", kind: "note", deleted: AT_MS },
    ],
    ["Cafe\u0301 2025-03-07-14-05-09.md", false, { name: "Caf\u00e9", kind: "note", deleted: AT_MS }],
  ])("%j (folder %s)", (key, isFolder, parsed) => {
    expect(parseTrashName(key, isFolder)).toEqual(parsed && { key, ...parsed });
  });

  it("reads back what it writes", () => {
    for (const kind of ["note", "group"] as const) {
      const key = trashName("Plan 2", kind, AT);
      expect(parseTrashName(key, kind === "group")).toEqual({ key, name: "Plan 2", kind, deleted: AT_MS });
    }
  });

  it("gives entries trashed in the same second distinct names", () => {
    const first = freeTrashName("Plan", "note", [], AT);
    const second = freeTrashName("plan", "note", [first], AT);
    const third = freeTrashName("Plan", "note", [first, second], AT);
    expect(first).toBe("Plan 2025-03-07-14-05-09.md");
    expect(second).toBe("plan 2025-03-07-14-05-10.md");
    expect(third).toBe("Plan 2025-03-07-14-05-11.md");
    expect(parseTrashName(third, false)?.kind).toBe("note");
    expect(freeTrashName("Plan", "group", [first], AT)).toBe("Plan 2025-03-07-14-05-09");
  });

  it("sorts newest first", () => {
    const entries = [0, 2, 1].map((n) => ({ key: `k${n}`, name: "x", kind: "note" as const, deleted: n }));
    expect(sortTrash(entries).map((e) => e.key)).toEqual(["k2", "k1", "k0"]);
  });
});

describe("restorableName", () => {
  it.each([
    ["Plan", "Plan"],
    ["", "New note"],
    ["   ", "New note"],
    [".hidden", "hidden"],
    ["...", "New note"],
    ["Cafe\u0301", "Caf\u00e9"],
    ["a:b", "a:b"],
  ])("%j restores as %j", (name, restored) => {
    expect(restorableName(name, "New note")).toBe(restored);
  });
});
