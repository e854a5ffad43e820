import { describe, expect, it } from "vitest";
import { defaultPrefs } from "../settings/prefs";
import {
  applyPref,
  colorAssignments,
  isColorValue,
  isVoiceFileName,
  lastLines,
  modifiedLabel,
  notePreview,
  phoneGroups,
  phoneSort,
  plainLines,
  tableSize,
} from "./values";

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const now = at(2026, 3, 15, 14, 30);

describe("modifiedLabel", () => {
  it.each([
    ["time 0", 0, "en", ""],
    ["today", at(2026, 3, 15, 9, 5), "en", "09:05 AM"],
    ["today, ru", at(2026, 3, 15, 9, 5), "ru", "09:05"],
    ["just after midnight", at(2026, 3, 15, 0, 1), "ru", "00:01"],
    ["yesterday late", at(2026, 3, 14, 23, 59), "en", "Yesterday"],
    ["yesterday, ru", at(2026, 3, 14, 8), "ru", "Вчера"],
    ["same year", at(2026, 1, 2), "en", "Jan 2"],
    ["same year, ru", at(2026, 1, 2), "ru", "2 янв."],
    ["another year", at(2025, 12, 31), "en", "Dec 31, 2025"],
    ["another year, ru", at(2025, 12, 31), "ru", "31 дек. 2025 г."],
  ] as const)("%s", (_, time, language, label) => {
    expect(modifiedLabel(time, now, language, language === "ru" ? "Вчера" : "Yesterday")).toBe(label);
  });
});

describe("plain lines", () => {
  const table = ["<!-- quillet:table -->", "| a | b |", "|---|---|", "| 1 | 2 |"].join("\n");
  it.each([
    ["empty note", "", []],
    ["blank lines and empty results", "\n  \n# \n", []],
    ["table: marker and delimiter rows skipped, cells joined", table, ["a · b", "1 · 2"]],
    ["delimiter forms", "  :---\n---\n| :--- |\nx", ["x"]],
    ["indented marker", "  <!--  quillet:table x -->\ny", ["y"]],
    ["headings turn plain", "# Title\nbody", ["Title", "body"]],
  ])("%s", (_, text, lines) => {
    expect(plainLines(text)).toEqual(lines);
  });

  it("takes the first two for the preview and the last two, in text order, for the Inbox", () => {
    const text = "one\n\ntwo\nthree\n\nfour\n";
    expect(notePreview(text)).toBe("one\ntwo");
    expect(lastLines(text)).toEqual(["three", "four"]);
    expect(notePreview("")).toBe("");
    expect(lastLines("only")).toEqual(["only"]);
  });

  it.each([
    "a\r\nb\r\n\r\nc\r\n",
    "\n\n\nx",
    "x\n\n\n",
    "one\rtwo\rthree",
    "<!-- quillet:table -->\n| h |\n|---|\n| 1 |\n---\n",
    "# T\n| a | b |\n| :-- | --: |\n\nend",
  ])("reads only as far as it needs and agrees with all the lines: %j", (text) => {
    const all = plainLines(text);
    expect(notePreview(text)).toBe(all.slice(0, 2).join("\n"));
    expect(lastLines(text)).toEqual(all.slice(-2));
  });
});

describe("phoneGroups", () => {
  it("counts the notes at every depth, with every prefix path, sorted in Russian order", () => {
    const ids = ["Входящие", "a/x", "a/b/y", "a/b/c/z", "Б/q", "top"];
    const groups = phoneGroups(ids, ["empty", "a/b"], (n) => `${n} n`);
    expect(groups).toEqual([
      { path: "Б", name: "Б", parent: null, count: 1, countLabel: "1 n" },
      { path: "a", name: "a", parent: null, count: 3, countLabel: "3 n" },
      { path: "a/b", name: "b", parent: "a", count: 2, countLabel: "2 n" },
      { path: "a/b/c", name: "c", parent: "a/b", count: 1, countLabel: "1 n" },
      { path: "empty", name: "empty", parent: null, count: 0, countLabel: "0 n" },
    ]);
  });

  it("does not count a note whose name only starts like the group", () => {
    expect(phoneGroups(["ab/x", "a/y"], [], String).map((g) => [g.path, g.count])).toEqual([
      ["a", 1],
      ["ab", 1],
    ]);
  });
});

describe("colour values", () => {
  it.each([
    ["#abcdef", true],
    ["#ABCDEF", true],
    ["#aBcDeF12", true],
    ["#abcdef1", true],
    ["#abcde", false],
    ["abcdef", false],
    ["#abcdefg", false],
    ["#abcdef123", false],
    [" #abcdef", false],
    [123456, false],
  ])("%s → %s", (value, ok) => {
    expect(isColorValue(value)).toBe(ok);
  });

  it("sets only the valid known fields", () => {
    expect(
      colorAssignments({ bg: "#12345", fg: "#112233", accent: "#AABBCCDD", other: "#112233", muted: null }),
    ).toEqual([
      ["--fg", "#112233"],
      ["--accent", "#AABBCCDD"],
    ]);
  });
});

describe("pref values", () => {
  const prefs = { ...defaultPrefs(), language: "en" as const, zoom: 100 as const, decimals: 2 as const };
  it.each([
    ["zoom", "115", { zoom: 115 }],
    ["zoom", 115, { zoom: 115 }],
    ["zoom", 120, null],
    ["zoom", "115.0", null],
    ["decimals", "auto", { decimals: null }],
    ["decimals", 4, { decimals: 4 }],
    ["decimals", "0", { decimals: 0 }],
    ["decimals", 3, null],
    ["decimals", null, null],
    ["language", "ru", { language: "ru" }],
    ["language", "de", null],
    ["theme", "dark", { theme: "dark" }],
    ["theme", "blue", null],
    ["sendErrorReports", true, { sendErrorReports: true, errorReportsAsked: true }],
    ["sendErrorReports", "yes", { sendErrorReports: false, errorReportsAsked: true }],
    ["pinned", true, null],
  ])("%s = %j", (key, value, change) => {
    expect(applyPref(prefs, key, value)).toEqual(change === null ? null : { ...prefs, ...change });
  });
});

describe("voice file names", () => {
  it.each([
    ["rec-2026_01.wav", true],
    ["a.b.m4a", true],
    ["x/../y.wav", false],
    ["/abs.wav", false],
    ["clip.mp3", false],
    ["clip.WAV", false],
    ["clip.wav.txt", false],
    ["запись.wav", false],
    ["my clip.wav", false],
    ["", false],
    [42, false],
  ])("%s → %s", (name, ok) => {
    expect(isVoiceFileName(name)).toBe(ok);
  });
});

describe("command fields", () => {
  it.each([
    ["name", "name"],
    ["modified", "modified"],
    ["manual", "manual"],
    ["Name", "manual"],
    [null, "manual"],
  ])("sort %j → %s", (value, sort) => {
    expect(phoneSort(value)).toBe(sort);
  });

  it.each([
    [undefined, 3],
    [0, 3],
    ["4", 3],
    [Number.NaN, 3],
    [5, 5],
  ])("table size %j → %d", (value, size) => {
    expect(tableSize(value)).toBe(size);
  });
});
