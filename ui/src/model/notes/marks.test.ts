import { describe, expect, it } from "vitest";
import {
  allTags,
  emptyMark,
  emptyMarksFile,
  markOf,
  normalizeTag,
  normalizeTags,
  readMark,
  readMarksFile,
  readTagColors,
  sameMark,
  tagColor,
  withNoteMark,
  withTagColor,
} from "./marks";

const ruStatus = { active: "В работе", waiting: "Жду", done: "Готово" };

describe("normalizeTag", () => {
  it.each([
    ["  ##Work   Items ", "work items"],
    ["#", null],
    ["   ", null],
    ["ВАЖНО", "важно"],
    ["Cafe\u0301", "caf\u00e9"],
    [`${"a".repeat(39)} ${"b".repeat(10)}`, "a".repeat(39)],
    ["x".repeat(50), "x".repeat(40)],
    [`${"a".repeat(39)}😀😀`, `${"a".repeat(39)}😀`],
  ])("%j gives %j", (text, tag) => {
    expect(normalizeTag(text)).toBe(tag);
  });

  it("keeps strings only, each tag once, first place kept", () => {
    expect(normalizeTags(["Work", 3, null, "#work", " ", "home", "WORK"])).toEqual(["work", "home"]);
  });
});

describe("readMark and sameMark", () => {
  it.each([
    [
      { tags: ["A", "a", 1], archived: true },
      { tags: ["a"], archived: true },
    ],
    [
      { tags: "a", archived: "yes" },
      { tags: [], archived: false },
    ],
    [null, { tags: [], archived: false }],
    [[1, 2], { tags: [], archived: false }],
  ])("%j reads as %j", (value, mark) => {
    expect(readMark(value)).toEqual(mark);
  });

  it.each([
    [{ tags: ["a", "b"], archived: false }, { tags: ["a", "b"], archived: false }, true],
    [{ tags: ["a", "b"], archived: false }, { tags: ["b", "a"], archived: false }, false],
    [{ tags: ["a"], archived: false }, { tags: ["a"], archived: true }, false],
    [{ tags: ["a"], archived: false }, { tags: ["a", "b"], archived: false }, false],
  ])("%j vs %j: %s", (a, b, same) => {
    expect(sameMark(a, b)).toBe(same);
  });
});

describe("marks file changes", () => {
  it("sets, normalises and removes a note's mark without touching the original", () => {
    const start = emptyMarksFile();
    const tagged = withNoteMark(start, "doc-1", { tags: ["Work", "work", "#Home"], archived: false });
    expect(markOf(tagged, "doc-1")).toEqual({ tags: ["work", "home"], archived: false });
    expect(markOf(start, "doc-1")).toBe(emptyMark);
    const cleared = withNoteMark(tagged, "doc-1", { tags: [], archived: false });
    expect(Object.keys(cleared.notes)).toEqual([]);
    expect(Object.keys(tagged.notes)).toEqual(["doc-1"]);
  });

  it("keeps an archived note without tags", () => {
    const file = withNoteMark(emptyMarksFile(), "d", { tags: [], archived: true });
    expect(markOf(file, "d")).toEqual({ tags: [], archived: true });
  });

  it("sets and removes a tag colour, also for tags named like object members", () => {
    const file = withTagColor(withTagColor(emptyMarksFile(), "__proto__", "red"), "constructor", "gray");
    expect(JSON.parse(JSON.stringify(file.colors))).toEqual(JSON.parse('{"__proto__":"red","constructor":"gray"}'));
    expect(Object.keys(withTagColor(file, "constructor", null).colors)).toEqual(["__proto__"]);
    expect(tagColor("constructor", file.colors)).toBe("gray");
  });
});

describe("readMarksFile", () => {
  it("reads a version-2 file, dropping malformed entries", () => {
    const text = JSON.stringify({
      v: 2,
      notes: { a: { tags: ["Work", "#"], archived: true }, b: { tags: ["  "] }, c: { tags: ["x"], archived: 1 } },
      colors: { " Work ": "red", bad: "pink", "#": "blue" },
    });
    const file = readMarksFile(text, ruStatus);
    expect(file.v).toBe(2);
    expect({ ...file.notes }).toEqual({ a: { tags: ["work"], archived: true }, c: { tags: ["x"], archived: false } });
    expect({ ...file.colors }).toEqual({ work: "red" });
  });

  it("turns version-1 statuses into tags named in the interface language", () => {
    const text = JSON.stringify({ v: 1, status: { a: "active", b: "done", c: "unknown", d: 5 } });
    expect({ ...readMarksFile(text, ruStatus).notes }).toEqual({
      a: { tags: ["в работе"], archived: false },
      b: { tags: ["готово"], archived: false },
    });
  });

  it.each([
    ["missing", null],
    ["not JSON", "{oops"],
    ["another version", JSON.stringify({ v: 3, notes: { a: { tags: ["x"] } } })],
    ["notes not an object", JSON.stringify({ v: 2, notes: [] })],
    ["a list", "[]"],
    ["version 1 without statuses", JSON.stringify({ v: 1 })],
  ])("reads %s as the empty file", (_, text) => {
    const file = readMarksFile(text, ruStatus);
    expect([file.v, Object.keys(file.notes), Object.keys(file.colors)]).toEqual([2, [], []]);
  });

  it("reads a status named like an object member as no status", () => {
    const text = JSON.stringify({ v: 1, status: { a: "constructor", b: "toString" } });
    expect(Object.keys(readMarksFile(text, ruStatus).notes)).toEqual([]);
  });
});

describe("tag colours", () => {
  it("gives a stable automatic colour that is never gray, and keeps a chosen one", () => {
    const tags = Array.from({ length: 200 }, (_, i) => `tag ${i}`);
    const colors = tags.map((t) => tagColor(t, {}));
    expect(new Set(colors)).toEqual(new Set(["blue", "green", "orange", "purple", "red", "yellow"]));
    expect(tags.map((t) => tagColor(t, {}))).toEqual(colors);
    expect(tagColor("tag 0", { "tag 0": "gray" })).toBe("gray");
  });

  it.each([
    ["", "blue"],
    ["a", "green"],
    ["ab", "purple"],
    ["😀", "red"],
    ["сумма итого за март", "orange"],
  ])("%j hashes to %s", (tag, color) => {
    // h = h*31 + code point, unsigned 32-bit (the long tag wraps); palette index h mod 6.
    expect(tagColor(tag, {})).toBe(color);
  });

  it("reads only known colours under normalised tags", () => {
    expect({ ...readTagColors({ "#Work": "green", x: "pink", y: 3 }) }).toEqual({ work: "green" });
    expect({ ...readTagColors("nope") }).toEqual({});
  });
});

describe("allTags", () => {
  it("lists every tag once, sorted, from a record, a map or a list", () => {
    const marks = { a: { tags: ["work", "дом"], archived: false }, b: { tags: ["дом", "alpha"], archived: true } };
    const sorted = ["дом", "alpha", "work"];
    expect(allTags(marks)).toEqual(sorted);
    expect(allTags(new Map(Object.entries(marks)))).toEqual(sorted);
    expect(allTags(Object.values(marks))).toEqual(sorted);
  });
});
