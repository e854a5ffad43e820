import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../calc/randomCalls";
import { noteSyntaxExtension } from "./plainText";

/** Every named node of the state's finished tree, in order. */
function nodes(state: EditorState): string[] {
  const tree = ensureSyntaxTree(state, state.doc.length, 60_000);
  if (!tree) throw new Error("the parse did not finish");
  const out: string[] = [];
  tree.iterate({ enter: (node) => void out.push(`${node.name} ${node.from}-${node.to}`) });
  return out;
}

// Blocks that span lines and blank lines (lists, fences, quotes, tables, HTML), so that
// edits open and close them across the places where re-usable ranges are cut.
const BLOCKS = [
  "## Week\nRent: 1000 € <!--#1-->\nsum\n",
  "- one\n- two\n  more of two\n\n  - nested\n- three\n",
  "1. first\n2. second\n",
  "```\ncode\n\nstill code\n```\n",
  "> quoted\n> lines\n",
  "| a | b |\n| --- | --- |\n| 1 | =A1*2 |\n",
  "<div>\nhtml block\n</div>\n",
  "Some **bold** and *emphasis* and `code` text\n",
  "    indented code\n",
  "- [ ] task\n- [x] done\n",
  "",
];
const PIECES = ["\n", "\n\n", "- ", "```", "> ", "# ", "| x |", "    ", "text", "**", "<div>", "1. "];

describe("Markdown re-parsed after edits in a long note", () => {
  it("has the nodes a fresh parse of the same text has", () => {
    const next = seededRandom(5150);
    const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)];
    let text = "";
    // Past 64 KB: re-usable ranges are cut at 32 KB and 64 KB.
    while (text.length < 72_000) text += pick(BLOCKS) + "\n";
    const extensions = noteSyntaxExtension(false);
    let state = EditorState.create({ doc: text, extensions });
    nodes(state);
    for (let step = 0; step < 40; step++) {
      const from = Math.floor(next() * state.doc.length);
      const to = Math.min(state.doc.length, from + Math.floor(next() * (next() < 0.2 ? 200 : 4)));
      state = state.update({ changes: { from, to, insert: next() < 0.3 ? "" : pick(PIECES) } }).state;
      const fresh = EditorState.create({ doc: state.doc.toString(), extensions });
      expect(nodes(state), `step ${step}`).toEqual(nodes(fresh));
    }
  }, 120_000);
});
