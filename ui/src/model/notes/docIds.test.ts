import { describe, expect, it } from "vitest";
import {
  docIdMapText,
  docIdOf,
  emptyDocIdMap,
  moveDocId,
  moveGroupDocIds,
  readDocIdMap,
  reconcileIds,
  removeDocIds,
  type DocIdMap,
} from "./docIds";

const map = (ids: Record<string, string>): DocIdMap => readDocIdMap(JSON.stringify({ v: 1, ids }));
const entries = (m: DocIdMap) => Object.entries(m.ids);

describe("readDocIdMap", () => {
  it("reads a version-1 map and writes it back the same, without spaces", () => {
    const text = '{"v":1,"ids":{"Plan":"a","Work/Plan":"b"}}';
    expect(docIdMapText(readDocIdMap(text))).toBe(text);
  });

  it.each([
    ["no file", null],
    ["bad JSON", "{"],
    ["version 2", '{"v":2,"ids":{}}'],
    ["a value that is not a text", '{"v":1,"ids":{"a":"x","b":3}}'],
    ["ids as a list", '{"v":1,"ids":["x"]}'],
    ["no ids", '{"v":1}'],
    ["null", "null"],
  ])("reads %s as an empty map", (_, text) => {
    expect(entries(readDocIdMap(text))).toEqual([]);
  });

  it("keeps a note called like an object member", () => {
    const parsed = readDocIdMap('{"v":1,"ids":{"__proto__":"p","constructor":"c"}}');
    expect(docIdOf(parsed, "__proto__")).toBe("p");
    expect(docIdOf(parsed, "constructor")).toBe("c");
    expect(docIdOf(parsed, "toString")).toBeUndefined();
    expect(docIdMapText(parsed)).toBe('{"v":1,"ids":{"__proto__":"p","constructor":"c"}}');
  });
});

describe("reconcileIds", () => {
  const ids = () => {
    let n = 0;
    return () => `new${++n}`;
  };
  const texts: Record<string, string> = { Old: "hello", Gone: "bye", Twin1: "same", Twin2: "same" };
  const lastText = (path: string) => texts[path];

  it("keeps the same map when nothing vanished or is new", () => {
    const m = map({ A: "a" });
    expect(reconcileIds(m, [{ path: "A", text: "x" }], ids(), lastText)).toBe(m);
  });

  it.each([
    [
      "a renamed note keeps its id",
      { A: "a", Old: "o" },
      [
        ["A", "x"],
        ["New", "hello"],
      ],
      [
        ["A", "a"],
        ["New", "o"],
      ],
    ],
    ["a renamed and changed note gets a new id", { Old: "o" }, [["New", "hello!"]], [["New", "new1"]]],
    ["a vanished path drops out", { A: "a", Gone: "g" }, [["A", "x"]], [["A", "a"]]],
    ["the first vanished twin is claimed", { Twin1: "t1", Twin2: "t2" }, [["Moved", "same"]], [["Moved", "t1"]]],
    [
      "a claimed id is used once",
      { Twin1: "t1" },
      [
        ["M1", "same"],
        ["M2", "same"],
      ],
      [
        ["M1", "t1"],
        ["M2", "new1"],
      ],
    ],
    [
      "a note listed twice gets one id",
      {},
      [
        ["N", ""],
        ["N", ""],
      ],
      [["N", "new1"]],
    ],
    ["a path without a known text is not claimed", { Unknown: "u" }, [["N", ""]], [["N", "new1"]]],
  ])("%s", (_, before, notes, after) => {
    const result = reconcileIds(
      map(before),
      notes.map(([path, text]) => ({ path, text })),
      ids(),
      lastText,
    );
    expect(entries(result)).toEqual(after);
  });
});

describe("id map changes", () => {
  const m = map({ "Work/A": "a", "Work/Sub/B": "b", Workshop: "w", C: "c" });
  it.each([
    [
      "moving a note",
      moveDocId(m, "C", "Work/C"),
      [
        ["Work/A", "a"],
        ["Work/Sub/B", "b"],
        ["Workshop", "w"],
        ["Work/C", "c"],
      ],
    ],
    [
      "moving a group",
      moveGroupDocIds(m, "Work", "Job"),
      [
        ["Job/A", "a"],
        ["Job/Sub/B", "b"],
        ["Workshop", "w"],
        ["C", "c"],
      ],
    ],
    [
      "removing a group",
      removeDocIds(m, (p) => p === "Work" || p.startsWith("Work/")),
      [
        ["Workshop", "w"],
        ["C", "c"],
      ],
    ],
  ])("%s", (_, result, after) => {
    expect(entries(result)).toEqual(after);
    expect(entries(m)).toHaveLength(4);
  });

  it.each([
    ["moving a path without an id", () => moveDocId(m, "X", "Y")],
    ["moving a group without notes", () => moveGroupDocIds(m, "Nothing", "Else")],
    ["removing nothing", () => removeDocIds(m, () => false)],
  ])("gives back the same map when %s", (_, change) => {
    expect(change()).toBe(m);
  });

  it("starts empty", () => {
    expect(docIdMapText(emptyDocIdMap())).toBe('{"v":1,"ids":{}}');
  });
});
