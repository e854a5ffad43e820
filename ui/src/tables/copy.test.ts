import { describe, expect, it } from "vitest";
import { env, nb } from "../calc/testing";
import { evaluateNote } from "../calc/note";
import { copyNoteText, expandTablesForCopy, tableCopyText } from "./copy";
import { serializeTableEmbedded } from "./model";

const note = [
  "## Costs",
  "Rent: 500 <!--#3-->",
  "{@3} * 2",
  "2+2 =",
  "Cost: 2*3",
  "Deposit: 1234,5 €",
  "{@9} + 1",
  "- [x] **milk**",
  "<!-- quillet:table totals-row=sum totals-col=avg -->",
  "| Item | Price |",
  "| --- | --- |",
  "| tea | 1234,5 |",
  "| x | =1/0 |",
  "| sum | =B1+1 |",
  "after",
].join("\n");

describe("copyNoteText", () => {
  it.each([
    [
      "text",
      [
        "Costs",
        "Rent: 500",
        "Rent * 2 = 1_000",
        "2+2 = 4",
        "Cost: 2*3 = 6",
        "Deposit: 1234,5 €",
        "? + 1",
        "☑ milk",
        "| Item | Price |",
        "| --- | --- |",
        "| tea | 1_234,5 |",
        "| x | #ERROR |",
        "| sum | 1_235,5 |",
        "after",
      ],
    ],
    [
      "table",
      [
        "Costs",
        "Rent\t500",
        "Rent * 2\t1000",
        "2+2\t4",
        "Cost\t6",
        "Deposit\t1234,5",
        "? + 1",
        "☑ milk",
        "Item\tPrice",
        "tea\t1234,5",
        "x\t#ERROR",
        "sum\t1235,5",
        "after",
      ],
    ],
  ])("mode %s", (mode, expected) => {
    expect(copyNoteText(note, env(), mode)).toBe(nb(expected.join("\n")));
  });

  it("reads any other mode as text and ends without a line feed", () => {
    expect(copyNoteText("15\n", env(), "other")).toBe("15 = 15\n");
    expect(copyNoteText("15", env(), "text")).toBe("15 = 15");
  });

  it("renders lines with the given renderer, telling it which are calculations", () => {
    const seen: [string, boolean][] = [];
    const plain = (line: string, calculation: boolean) => {
      seen.push([line, calculation]);
      return calculation ? line : line.toUpperCase();
    };
    expect(copyNoteText("# title\n1+1", env(), "text", plain)).toBe("# TITLE\n1+1 = 2");
    expect(seen).toEqual([
      ["# title", false],
      ["1+1", true],
    ]);
  });
});

describe("tableCopyText", () => {
  it("keeps text cells, shows errors as #ERROR and writes no marker or totals", () => {
    const block =
      "<!-- quillet:table totals-row=sum totals-col=sum -->\n| a | b |\n| --- | --- |\n| 10 € | =A1/4 |\n| x | =Z1 |";
    expect(tableCopyText(block, env(), "text")).toBe("| a | b |\n| --- | --- |\n| 10 € | 2,50 € |\n| x | #ERROR |");
    expect(tableCopyText(block, env(), "table")).toBe("a\tb\n10\t2,5\nx\t#ERROR");
  });
});

describe("expandTablesForCopy", () => {
  const table = ["| a |", "| --- |", "| =2*3 |"];
  it.each([
    [
      "followed by text: one empty line after the table",
      ["x", ...table, "y"],
      ["x", "| a |", "| --- |", "| 6 |", "", "y"],
      [0, -1, -1, -1, -1, 4],
    ],
    ["at the end: none", [...table], ["| a |", "| --- |", "| 6 |"], [-1, -1, -1]],
    [
      "followed by a blank line: none",
      [...table, "  ", "z"],
      ["| a |", "| --- |", "| 6 |", "  ", "z"],
      [-1, -1, -1, 3, 4],
    ],
    ["a table inside a fence stays as it is", ["```", ...table, "```"], ["```", ...table, "```"], [0, 1, 2, 3, 4]],
  ])("%s", (_, input, lines, source) => {
    expect(expandTablesForCopy(input.join("\n"), env())).toEqual({ lines, source });
  });
});

describe("a table whose column titles are dash runs", () => {
  const model = { header: ["-", "-"], rows: [["2", "=A1*3"]], totalsRow: "none", totalsCol: "none" } as const;
  const text = ["x", serializeTableEmbedded(model), "y"].join("\n");

  it("stays a table: its rows are not note lines and its formulas are worked out", () => {
    const evaluation = evaluateNote(text, env());
    expect(evaluation.tables).toEqual([{ fromLine: 1, toLine: 4, hasMarker: true }]);
    expect(evaluation.results.slice(1, 5).every((r) => r.kind === "text")).toBe(true);
    expect(expandTablesForCopy(text, env()).lines).toEqual(["x", "| - | - |", "| --- | --- |", "| 2 | 6 |", "", "y"]);
  });
});
