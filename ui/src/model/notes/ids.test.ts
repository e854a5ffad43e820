import { describe, expect, it } from "vitest";
import {
  baseName,
  checkGroupPath,
  checkNoteId,
  childNames,
  cleanNoteName,
  cutCodePoints,
  isGroupPath,
  isNoteId,
  isSameOrInside,
  joinPath,
  parentPath,
  pathPrefixes,
  rebasePath,
  sameNameRu,
  scanToNfc,
  uniqueName,
} from "./ids";

const NFD_CAFE = "Cafe\u0301"; // "Café" with a combining accent
const NFC_CAFE = "Caf\u00e9";

describe("path helpers", () => {
  it.each([
    ["Plan", null, "Plan"],
    ["Work/2025/Plan", "Work/2025", "Plan"],
    ["Work/Plan", "Work", "Plan"],
  ])("%s: parent %s, base %s", (path, parent, base) => {
    expect(parentPath(path)).toBe(parent);
    expect(baseName(path)).toBe(base);
    expect(joinPath(parent, base)).toBe(path);
  });

  it.each([
    ["a/b", "a/b", true],
    ["a/b/c", "a/b", true],
    ["a/bc", "a/b", false],
    ["a", "a/b", false],
  ])("isSameOrInside(%s, %s) is %s", (path, group, inside) => {
    expect(isSameOrInside(path, group)).toBe(inside);
  });

  it.each([
    ["a/b/c", "a/b", "x", "x/c"],
    ["a/b", "a/b", "x/y", "x/y"],
    ["a/bc", "a/b", "x", "a/bc"],
    ["z/a/b", "a/b", "x", "z/a/b"],
  ])("rebasePath(%s, %s, %s) is %s", (path, from, to, result) => {
    expect(rebasePath(path, from, to)).toBe(result);
  });

  it("lists every leading part", () => {
    expect(pathPrefixes("a/b/c")).toEqual(["a", "a/b", "a/b/c"]);
    expect(pathPrefixes("a")).toEqual(["a"]);
  });

  it.each([
    [null, ["Входящие", "Plan"]],
    ["Work", ["Plan", "Ideas"]],
    ["Work/2025", ["Plan"]],
  ])("childNames in %s", (group, names) => {
    const ids = ["Входящие", "Work/Plan", "Plan", "Work/2025/Plan", "Work/Ideas"];
    expect(childNames(ids, group)).toEqual(names);
  });
});

describe("sameNameRu", () => {
  it.each([
    ["Work", "work", true],
    ["ПЛАН", "план", true],
    ["Ёлка", "ёлка", true],
    [NFD_CAFE, NFC_CAFE.toLowerCase(), true],
    ["Plan", "Plan 2", false],
    ["е", "ё", false],
  ])("%s vs %s is %s", (a, b, same) => {
    expect(sameNameRu(a, b)).toBe(same);
  });
});

describe("cleanNoteName", () => {
  it.each([
    ["  ..a/b:c  ", "a b c"],
    ['x*y?z"<>|w', "x y z w"],
    ["a\r\nb\tc", "a b c"],
    ["a\\b", "a b"],
    [". . .  ", ""],
    ["", ""],
    [".hidden", "hidden"],
    [NFD_CAFE, NFC_CAFE],
  ])("%j becomes %j", (input, output) => {
    expect(cleanNoteName(input)).toBe(output);
  });

  it("cuts a long name to 60 characters and trims again", () => {
    expect(cleanNoteName("a".repeat(70))).toBe("a".repeat(60));
    expect(cleanNoteName(`${"a".repeat(59)} bbbb`)).toBe("a".repeat(59));
  });

  it("counts an accented letter typed as NFD as one character", () => {
    expect(cleanNoteName(NFD_CAFE.repeat(20))).toBe(NFC_CAFE.repeat(15));
  });

  it("never cuts inside a surrogate pair", () => {
    const name = `${"a".repeat(59)}😀😀`;
    const cleaned = cleanNoteName(name);
    expect(cleaned).toBe(`${"a".repeat(59)}😀`);
    expect(cleaned).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/);
    expect(cutCodePoints("😀😀😀", 2)).toBe("😀😀");
  });
});

describe("uniqueName", () => {
  it.each([
    ["Plan", ["plan", "Plan 2"], "Plan 3"],
    ["Plan", ["Ideas"], "Plan"],
    ["Plan", [], "Plan"],
    ["work", ["Work"], "work 2"],
    [NFD_CAFE, [NFC_CAFE], `${NFC_CAFE} 2`],
    ["Plan", ["PLAN", "plan 2", "PLAN 3"], "Plan 4"],
  ])("%s among %j is %s", (name, taken, result) => {
    expect(uniqueName(name, taken)).toBe(result);
  });
});

describe("checks of ids and paths from outside", () => {
  const nine = "a/b/c/d/e/f/g/h/i";
  it.each([
    ["Plan", true, true],
    ["Work/2025/Plan", true, true],
    [nine, true, false],
    [`${nine}/j`, false, false],
    ["", false, false],
    ["/Plan", false, false],
    ["Plan/", false, false],
    ["a//b", false, false],
    ["../Plan", false, false],
    ["a/../../b", false, false],
    ["./Plan", false, false],
    [".trash/Plan 2025-03-07-14-05-09", false, false],
    [".quillet", false, false],
    ["Work/.git", false, false],
    ["a\0b", false, false],
    [42, false, false],
    [null, false, false],
  ])("%j: note id %s, group path %s", (value, noteId, groupPath) => {
    expect(isNoteId(value)).toBe(noteId);
    expect(isGroupPath(value)).toBe(groupPath);
  });

  it("gives back the NFC form, and refuses what is not an id", () => {
    expect(checkNoteId(`Work/${NFD_CAFE}`)).toBe(`Work/${NFC_CAFE}`);
    expect(checkGroupPath(NFD_CAFE)).toBe(NFC_CAFE);
    expect(() => checkNoteId("../x")).toThrow("invalid note id");
    expect(() => checkGroupPath("a/")).toThrow("invalid group path");
  });

  it("normalises a scan result to NFC", () => {
    expect(scanToNfc({ notes: [{ id: `${NFD_CAFE}/x`, modified: 5 }], groups: [NFD_CAFE] })).toEqual({
      notes: [{ id: `${NFC_CAFE}/x`, modified: 5 }],
      groups: [NFC_CAFE],
    });
  });
});
