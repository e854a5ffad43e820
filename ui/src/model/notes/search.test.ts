import { describe, expect, it } from "vitest";
import { lineSnippet, prepareSearch, rankForQuickOpen, searchNotes } from "./search";

/** The hits as plain values, their lines read as the list reads them. */
function found(...args: Parameters<typeof searchNotes>) {
  return searchNotes(...args).map(({ id, lines }) => ({ id, lines }));
}

describe("lineSnippet", () => {
  it.each([
    ["Price = 15 <!--#7-->", "Price = 15"],
    ["Total = {@7} * 2", "Total = @ * 2"],
    ["| Apples | 3 |  | 4 |", "Apples · 3 · 4"],
    ["  |a|b|  ", "a · b"],
    ["## **Bold** plan", "Bold plan"],
    ["   ", ""],
  ])("%j shows as %j", (line, snippet) => {
    expect(lineSnippet(line)).toBe(snippet);
  });
});

describe("searchNotes", () => {
  const library = new Map([
    ["Work/Plan", "Plan\nbuy milk\nMilk price = 3\nmilk again\nmore MILK\nlast milk"],
    ["Milky way", "stars"],
    ["Table", "<!-- quillet:table cols=2 -->\n| Item | Cost |\n| --- | --- |\n| Milk | 3 |\n---"],
    ["Refs", "Total = {@7} + 1\n**bo**ld"],
    ["Windows", "first\r\nmilk on line two"],
  ]);
  const ids = ["Work/Plan", "Milky way", "Table", "Refs", "Windows", "Missing"];

  it("gives every note, without lines, for an empty query", () => {
    expect(found(library, ids, "  ")).toEqual(ids.map((id) => ({ id, lines: [] })));
  });

  it("keeps the first three matching lines of a note, in note order", () => {
    const hits = searchNotes(library, ids, " MILK ");
    expect(hits.map((h) => h.id)).toEqual(["Work/Plan", "Milky way", "Table", "Windows"]);
    expect(hits[0].lines).toEqual([
      { line: 1, text: "buy milk" },
      { line: 2, text: "Milk price = 3" },
      { line: 3, text: "milk again" },
    ]);
    expect(hits[1].lines).toEqual([]);
    expect(hits[3].lines).toEqual([{ line: 1, text: "milk on line two" }]);
  });

  it.each([
    ["---", []],
    ["quillet", []],
    ["item · cost", [{ line: 1, text: "Item · Cost" }]],
    ["milk · 3", [{ line: 3, text: "Milk · 3" }]],
  ])("in a table, %j matches %j", (query, lines) => {
    const hits = searchNotes(library, ["Table"], query);
    expect(hits.flatMap((h) => h.lines)).toEqual(lines);
  });

  it("matches the text as shown, not the stored marks", () => {
    expect(found(library, ["Refs"], "bold")[0].lines).toEqual([{ line: 1, text: "bold" }]);
    expect(found(library, ["Refs"], "= @")[0].lines).toEqual([{ line: 0, text: "Total = @ + 1" }]);
    expect(found(library, ["Refs"], "{@7}")).toEqual([]);
  });

  it("follows a changed text of a note it searched before", () => {
    const lib = new Map([["n", "alpha"]]);
    expect(found(lib, ["n"], "beta")).toEqual([]);
    lib.set("n", "alpha\nbeta");
    expect(found(lib, ["n"], "beta")).toEqual([{ id: "n", lines: [{ line: 1, text: "beta" }] }]);
  });

  it("follows changed texts, order and membership in a large library", () => {
    const lib = new Map(Array.from({ length: 700 }, (_, i) => [`Notes/n${i}`, i % 7 === 0 ? `x\nfind ${i}` : "other"]));
    lib.set("Notes/find by name", "nothing");
    let ids = [...lib.keys()];
    const expected = () =>
      ids.flatMap((id) => {
        const lines = (lib.get(id) ?? "")
          .split("\n")
          .map((text, line) => ({ line, text }))
          .filter((l) => l.text.includes("find"));
        return lines.length > 0 || id.endsWith("find by name") ? [{ id, lines }] : [];
      });
    expect(found(lib, ids, "find")).toEqual(expected());
    lib.set("Notes/n300", "find\nno\nfind again");
    lib.set("Notes/n301", "nothing here");
    ids = ids.filter((id) => id !== "Notes/n14").reverse();
    expect(found(lib, ids, "find")).toEqual(expected());
    ids = ids.slice(0, 400);
    expect(found(lib, ids, "find")).toEqual(expected());
  });

  it("finds an NFD query in NFC text", () => {
    const lib = { n: "Caf\u00e9 list" };
    expect(found(lib, ["n"], "cafe\u0301")[0].lines).toEqual([{ line: 0, text: "Caf\u00e9 list" }]);
  });
});

describe("rankForQuickOpen", () => {
  const ids = ["Входящие", "Work/Plan 2025", "Plans/Work", "Home/Ideas", "Planning"];
  it.each([
    ["", ids],
    ["   ", ids],
    ["plan", ["Work/Plan 2025", "Planning", "Plans/Work"]],
    ["work plan", ["Plans/Work", "Work/Plan 2025"]],
    ["2025 work", ["Work/Plan 2025"]],
    ["ВХОД", ["Входящие"]],
    ["zzz", []],
  ])("%j gives %j", (query, ranked) => {
    expect(rankForQuickOpen(ids, query)).toEqual(ranked);
  });
});

describe("prepareSearch", () => {
  it("prepares in steps, each stopping when asked, and the search then finds what a cold one finds", () => {
    const library = new Map<string, string>();
    for (let i = 0; i < 600; i++) library.set(`Group/Note ${i}`, `first line ${i}\nmilk ${i % 7}\nlast`);
    library.set("Long", Array.from({ length: 5000 }, (_, i) => `line ${i} of milk`).join("\n"));
    const ids = [...library.keys()];
    let calls = 0;
    let asked = 0;
    // Stops at every second question: every step does a little and stops.
    while (!prepareSearch(library, ids, () => ++asked % 2 === 0)) calls += 1;
    expect(calls).toBeGreaterThan(5000 / 256);
    const prepared = searchNotes(library, ids, "milk 3");
    const cold = [...library.entries()].filter(([, text]) => text.includes("milk 3")).map(([id]) => id);
    expect(prepared.map((hit) => hit.id)).toEqual(cold);
    expect(found(library, ids, "line 4999 of")).toEqual([
      { id: "Long", lines: [{ line: 4999, text: "line 4999 of milk" }] },
    ]);
  });

  it("keeps what it prepared for notes that did not change, and takes up a changed note", () => {
    const library = new Map([
      ["a", "one\ntwo"],
      ["b", "three"],
    ]);
    expect(prepareSearch(library, ["a", "b"], () => false)).toBe(true);
    expect(prepareSearch(library, ["a", "b"], () => true)).toBe(true);
    const changed = new Map([...library, ["b", "three\nfour"]]);
    expect(prepareSearch(changed, ["a", "b"], () => false)).toBe(true);
    expect(found(changed, ["a", "b"], "four")).toEqual([{ id: "b", lines: [{ line: 1, text: "four" }] }]);
  });
});

describe("searchNotes against a plain search", () => {
  // What searchNotes finds, worked out line by line with nothing kept between calls.
  function reference(library: ReadonlyMap<string, string>, ids: readonly string[], query: string) {
    const q = query.trim().toLowerCase();
    return ids.flatMap((id) => {
      const lines = (library.get(id) ?? "")
        .split(/\r\n?|\n/)
        .map((raw, line) => ({ line, raw, text: lineSnippet(raw) }))
        .filter(
          ({ raw, text }) => !/^\s*\|?\s*:?-{3,}|^\s*<!--\s*quillet:table/.test(raw) && text.toLowerCase().includes(q),
        )
        .slice(0, 3)
        .map(({ line, text }) => ({ line, text }));
      const named = !q.includes("/") && (id.split("/").pop() ?? "").toLowerCase().includes(q);
      return lines.length > 0 || named ? [{ id, lines }] : [];
    });
  }

  it("finds the same notes and lines through edits, reorders, removals and preparation (seeded)", () => {
    let seed = 7;
    const random = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return (seed >>> 8) % n;
    };
    const words = ["Milk", "мёд", "tea", "İstanbul", "| a | b |", "**bold**", "= 2 * 3", "{@4}", "ΣΑΣ", "---", ""];
    const text = () =>
      Array.from({ length: 1 + random(6) }, () =>
        Array.from({ length: 1 + random(4) }, () => words[random(words.length)]).join(" "),
      ).join(random(5) === 0 ? "\r\n" : "\n");
    let library = new Map(Array.from({ length: 300 }, (_, i) => [`G${i % 7}/n${i} ${words[i % 3]}`, text()]));
    let ids = [...library.keys()];
    const queries = ["milk", "мё", "i̇st", "a · b", "σας", "bold", "= 2", "@", "tea m", "n1", "zzz"];
    // The hits of the round before, whose lines are read only after the next change.
    let unread: { hits: ReturnType<typeof searchNotes>; expected: ReturnType<typeof reference> } | null = null;
    for (let round = 0; round < 60; round++) {
      const change = random(6);
      if (change === 0) library.set(ids[random(ids.length)], text());
      else if (change === 1) library = new Map([...library, [ids[random(ids.length)], text()]]);
      else if (change === 2) ids = [...ids].sort(() => random(3) - 1);
      else if (change === 3) ids = ids.filter((_, i) => i !== random(ids.length));
      else if (change === 4) {
        let asked = 0;
        prepareSearch(library, ids, () => ++asked > random(40));
      }
      if (unread)
        expect(
          unread.hits.map(({ id, lines }) => ({ id, lines })),
          `round ${round - 1}`,
        ).toEqual(unread.expected);
      const query = queries[random(queries.length)];
      expect(found(library, ids, query), `round ${round}, ${JSON.stringify(query)}`).toEqual(
        reference(library, ids, query),
      );
      const later = queries[random(queries.length)];
      unread = { hits: searchNotes(library, ids, later), expected: reference(library, ids, later) };
    }
  });
});
