import { describe, expect, it } from "vitest";
import { changelogEn } from "./changelog.en";
import { changelogRu } from "./changelog.ru";
import { compareVersions, parseChangelog, releasesBetween, type Release } from "./changelog";

const release = (version: string | null, date: string | null, sections: Release["sections"] = []): Release => ({
  version,
  date,
  sections,
});

describe("parseChangelog", () => {
  it.each<[string, string, Release[]]>([
    [
      "title, note and an empty unreleased heading",
      "# Changelog\n\nIntro - * not an item\n\n## [Unreleased]\n\n## [0.2.0] - 2026-10-10\n### Added\n- One\n",
      [release(null, null), release("0.2.0", "2026-10-10", [{ title: "Added", items: ["One"] }])],
    ],
    [
      "CRLF line ends",
      "## [1.0.0] - 2026-01-02\r\n### Fixed\r\n- A\r\n* B\r\n",
      [release("1.0.0", "2026-01-02", [{ title: "Fixed", items: ["A", "B"] }])],
    ],
    [
      "indented items and two-space continuations",
      "## [1.0.0] - 2026-01-02\n  ### Added\n  - First\n    goes on\n  and on\n- Second\nnot indented\n",
      [release("1.0.0", "2026-01-02", [{ title: "Added", items: ["First goes on and on", "Second"] }])],
    ],
    [
      "a continuation before any item is ignored",
      "## [1.0.0]\n### Added\n  dangling\n- Item\n",
      [release("1.0.0", null, [{ title: "Added", items: ["Item"] }])],
    ],
    [
      "two sections of one title merge, empty sections go",
      "## [1.0.0] - 2026-01-02\n### Added\n- A\n### Fixed\n### Changed\n- C\n### Added\n- B\n",
      [
        release("1.0.0", "2026-01-02", [
          { title: "Added", items: ["A", "B"] },
          { title: "Changed", items: ["C"] },
        ]),
      ],
    ],
    [
      "items before any release are dropped; before any section they go to Изменения",
      "- stray\n## [1.0.0] - 2026-01-02\n- loose\n### Added\n- A\n",
      [
        release("1.0.0", "2026-01-02", [
          { title: "Изменения", items: ["loose"] },
          { title: "Added", items: ["A"] },
        ]),
      ],
    ],
    [
      "a word that is no version gives a null version and keeps the date",
      "## [1.2.3-beta] - 2026-03-04\n## [v2] 2026-05-06\n## [1..2]\n## 3.4 released 2027-01-01\n",
      [release(null, "2026-03-04"), release(null, "2026-05-06"), release(null, null), release("3.4", "2027-01-01")],
    ],
    ["nothing but text", "# Title\nno releases here\n", []],
  ])("%s", (_name, text, expected) => {
    expect(parseChangelog(text)).toEqual(expected);
  });
});

describe("compareVersions", () => {
  it.each<[string, string, number]>([
    ["0.10.0", "0.9.9", 1],
    ["0.9.9", "0.10.0", -1],
    ["1.2", "1.2.0", 0],
    ["1.2.0.1", "1.2", 1],
    ["0.6.0", "0.6.0", 0],
    ["1.x.3", "1.0.3", 0],
    ["2.1beta", "2.1", 0],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe("the built-in change logs", () => {
  const en = parseChangelog(changelogEn);
  const ru = parseChangelog(changelogRu);
  const shape = (releases: Release[]) => releases.map((r) => [r.version, r.date, r.sections.length]);

  it("hold the same releases, dates and number of sections in both languages", () => {
    expect(shape(ru)).toEqual(shape(en));
    expect(en.map((r) => [r.version, r.date, r.sections.map((s) => s.title).join(", ")])).toEqual([
      [null, null, ""],
      ["0.6.0", "2026-11-11", "Added, Changed, Fixed"],
      ["0.5.4", "2026-10-29", "Changed, Fixed"],
      ["0.5.3", "2026-10-20", "Added, Fixed"],
      ["0.5.2", "2026-10-12", "Fixed"],
      ["0.5.1", "2026-10-12", "Changed, Fixed"],
      ["0.5.0", "2026-10-12", "Changed, Added, Fixed"],
      ["0.3.0", "2026-10-11", "Added, Changed"],
      ["0.2.0", "2026-10-10", "Added"],
      ["0.1.0", "2026-10-10", "Added"],
    ]);
    const russian = { Added: "Добавлено", Changed: "Изменено", Fixed: "Исправлено" } as Record<string, string>;
    en.forEach((r, i) => expect(ru[i].sections.map((s) => s.title)).toEqual(r.sections.map((s) => russian[s.title])));
  });

  it("list the news of 0.5.1 to 0.6.0 after 0.5.0, newest first", () => {
    expect(releasesBetween(en, "0.5.0", "0.6.0").map((r) => r.version)).toEqual([
      "0.6.0",
      "0.5.4",
      "0.5.3",
      "0.5.2",
      "0.5.1",
    ]);
    expect(releasesBetween(en, "0.6.0", "0.6.0")).toEqual([]);
    expect(releasesBetween(en, "0.6.0", "0.5.0")).toEqual([]);
  });
});
