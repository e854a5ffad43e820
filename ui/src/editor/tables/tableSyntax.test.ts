import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import type { Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { noteMarkdownExtension, notesMarkdownParser } from "../markdownDialect";
import { editorTableSyntax } from "./tableSyntax";

const editorTree = (doc: string): Tree => {
  const state = EditorState.create({
    doc,
    extensions: markdown({ base: markdownLanguage, extensions: [noteMarkdownExtension, editorTableSyntax] }),
  });
  return ensureSyntaxTree(state, doc.length, 1e9)!;
};

const rowNodes = new Set(["TableHeader", "TableRow"]);

/** The block and table nodes of a tree with their places; what is inside the rows left out. */
function blocks(tree: Tree): string[] {
  const out: string[] = [];
  let inRow = 0;
  tree.iterate({
    enter: (node) => {
      if (inRow === 0) out.push(`${node.name} ${node.from}-${node.to}`);
      if (rowNodes.has(node.name)) inRow++;
    },
    leave: (node) => {
      if (rowNodes.has(node.name)) inRow--;
    },
  });
  return out;
}

describe("editorTableSyntax", () => {
  it.each([
    ["a plain table between lines", "before\n\n| a | b |\n| --- | --- |\n| *1* | **2** |\n| =A1*2 | x*y*z |\n\nafter"],
    ["no outer pipes, an escaped pipe, a short row", "a | b\n--- | :---:\n1 \\| 2 | [l](u)\n3"],
    ["dash titles and a row that looks like a delimiter", "| - | - |\n| --- | --- |\n| 1 | 2 |"],
    ["a header whose cell count differs: no table", "| a | b |\n| --- |\n| 1 | 2 |"],
    ["a table in a quote and one after a list", "> | a |\n> | --- |\n> | 1 |\n\n- item\n\n| x |\n| - |\n| *y* |"],
  ])("reads %s into the same blocks and cells as the notes' parser", (_name, doc) => {
    expect(blocks(editorTree(doc))).toEqual(blocks(notesMarkdownParser.parse(doc)));
  });

  it("leaves the inside of rows unparsed, and only there", () => {
    const doc = "*x*\n\n| *a* |\n| --- |\n| **b** |";
    const names: string[] = [];
    editorTree(doc).iterate({ enter: (node) => void names.push(node.name) });
    expect(names).toEqual([
      "Document",
      "Paragraph",
      "Emphasis",
      "EmphasisMark",
      "EmphasisMark",
      "Table",
      "TableHeader",
      "TableDelimiter",
      "TableRow",
    ]);
  });
});
