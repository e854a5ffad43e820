// @vitest-environment jsdom
import {
  CompletionContext,
  completionStatus,
  currentCompletions,
  startCompletion,
  type Completion,
  type CompletionResult,
  type CompletionSource,
} from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage, texts } from "../model/settings";
import { lineReferenceSource, slashSource, variableNameSource } from "./completion";
import { editorAt, marked, pressKey, typeText } from "./formatTesting";

// jsdom has no layout; the table grid scrolls its cell into view when it takes the focus.
Element.prototype.scrollIntoView ??= () => undefined;

let view: EditorView | null = null;
beforeEach(() => setUiLanguage("en"));
afterEach(() => {
  view?.destroy();
  view = null;
});

function editor(doc: string): EditorView {
  view = editorAt(doc);
  return view;
}

/** The source's answer at the cursor of the marked note. */
function ask(
  source: CompletionSource,
  doc: string,
  explicit = false,
): { v: EditorView; result: CompletionResult | null } {
  const v = editor(doc);
  const result = source(
    new CompletionContext(v.state, v.state.selection.main.head, explicit),
  ) as CompletionResult | null;
  return { v, result };
}

function accept(v: EditorView, result: CompletionResult, option: Completion): void {
  const apply = option.apply as (view: EditorView, c: Completion, from: number, to: number) => void;
  apply(v, option, result.from, v.state.selection.main.head);
}

describe("slash menu", () => {
  it("offers the nine entries in menu order from the line's start, in the interface language", () => {
    const { result } = ask(slashSource, "|/");
    expect(result).toBeNull();
    const { result: menu } = ask(slashSource, "/|");
    const t = texts();
    expect(menu!.options.map((o) => [o.label, o.detail, o.boost])).toEqual([
      [t.actions.plainText, t.slash.textHint, 9],
      [t.actions.h1, "#", 8],
      [t.actions.h2, "##", 7],
      [t.actions.h3, "###", 6],
      [t.actions.bulletList, "-", 5],
      [t.actions.numberedList, "1.", 4],
      [t.actions.checklist, "[ ]", 3],
      [t.slash.table, "3 × 3", 2],
      [t.slash.rule, "---", 1],
    ]);
    setUiLanguage("ru");
    const { result: ru } = ask(slashSource, "/|");
    expect(ru!.options[0].label).toBe(texts().actions.plainText);
    expect(ru!.options[0].label).not.toBe(t.actions.plainText);
  });

  it.each([
    ["/|", 1],
    ["  /|", 3],
    ["/he ad 2|", 1],
    ["\t/Заг|", 2],
  ])("%j answers from %i", (doc, from) => {
    expect(ask(slashSource, doc).result?.from).toBe(from);
  });

  it.each([["a /|"], ["- /|"], ["/-|"], ["//|"], ["/a.|"]])("%j does not answer", (doc) => {
    expect(ask(slashSource, doc).result).toBeNull();
  });

  it("keeps its answer for letters, digits and blanks only", () => {
    const valid = ask(slashSource, "/|").result!.validFor as RegExp;
    expect(["", "he", "h 2", "Заг"].map((q) => valid.test(q))).toEqual([true, true, true, true]);
    expect(["-", "h.", "a/"].map((q) => valid.test(q))).toEqual([false, false, false]);
  });

  it.each([
    [0, "/pl|", "|"],
    [2, "/|", "## |"],
    [4, "/li|", "- |"],
    [5, "3. Apples\n/|", "3. Apples\n4. |"],
    [6, "  /|", "  - [ ] |"],
    [8, "/di|", "---\n|"],
    [8, "a\n/|\nb", "a\n---\n|\nb"],
  ])("entry %i on %j gives %j", (entry, doc, expected) => {
    const { v, result } = ask(slashSource, doc);
    accept(v, result!, result!.options[entry]);
    expect(marked(v.state)).toBe(expected);
  });

  it("the table entry puts a 3 × 3 table at the line", () => {
    const { v, result } = ask(slashSource, "intro\n/ta|");
    accept(v, result!, result!.options[7]);
    const lines = v.state.doc.toString().split("\n");
    expect(lines[0]).toBe("intro");
    const rows = lines.filter((l) => l.startsWith("|"));
    expect(rows).toHaveLength(5);
    expect(rows[0].split("|").length - 2).toBe(3);
  });
});

describe("line references", () => {
  const note = "Rent: 500\nFood: 20\nnote text\nRent: 7\n";

  it("offers every other value line with its value, also lines of equal titles", () => {
    const { result } = ask(lineReferenceSource, note + "x @|");
    expect(result!.from).toBe(note.length + 3);
    expect(result!.options.map((o) => [o.label, o.detail])).toEqual([
      ["Rent", "500"],
      ["Food", "20"],
      ["Rent", "7"],
    ]);
    expect(new Set(result!.options.map((o) => o.apply)).size).toBe(3);
    expect((result!.validFor as RegExp).test("Re nt")).toBe(false);
  });

  it("never offers the cursor's own line, and answers with nothing when no other line has a value", () => {
    expect(ask(lineReferenceSource, "Rent: 500 @|").result!.options).toEqual([]);
    expect(ask(lineReferenceSource, "a\nb @|").result!.options).toEqual([]);
    expect(ask(lineReferenceSource, "a@b c|").result).toBeNull();
  });

  it("accepting replaces the typed text with a reference and gives the target its marker", () => {
    const { v, result } = ask(lineReferenceSource, "Rent: 500\nFood: 20\n= @Re|");
    accept(v, result!, result!.options[0]);
    expect(marked(v.state)).toBe("Rent: 500 <!--#1-->\nFood: 20\n= {@1}|");
  });
});

describe("variable names", () => {
  const note = "Price: 10 <!--#1 var-->\nprice list: 4\nPrimo: 3 <!--#2 var-->\nName: abc <!--#3 var-->\n";

  it.each([
    ["pr", ["Price", "Primo"]],
    ["PR", ["Price", "Primo"]],
    ["pri", ["Price", "Primo"]],
    ["pric", ["Price"]],
    ["x = 2*pr", ["Price", "Primo"]],
    ["p", null],
    ["ice", null],
    ["Na", null],
    ["zz", null],
  ])("%j offers %j", (typed, labels) => {
    const { result } = ask(variableNameSource, note + typed + "|");
    expect(result ? result.options.map((o) => o.label) : null).toEqual(labels);
    if (result) expect(result.filter).toBe(false);
  });

  it.each([
    ["= @Pr|", [variableNameSource, slashSource], 3, "Pri", "Pr "],
    ["/pr|", [variableNameSource, lineReferenceSource], 1, "pri 2", "pr."],
  ])(
    "offers nothing while %j is typed for another list, for as long as its query holds",
    (typed, sources, from, kept, left) => {
      for (const source of sources) {
        const { result } = ask(source, note + typed);
        expect(result!.options).toEqual([]);
        expect(result!.from).toBe(note.length + from);
        expect((result!.validFor as RegExp).test(kept)).toBe(true);
        expect((result!.validFor as RegExp).test(left)).toBe(false);
      }
    },
  );

  it("offers no variable on the cursor's own line and inserts a reference", () => {
    expect(ask(variableNameSource, "Price: 10 pr| <!--#1 var-->").result).toBeNull();
    const { v, result } = ask(variableNameSource, note + "2 * pri|");
    accept(v, result!, result!.options[0]);
    expect(v.state.doc.toString()).toBe(note + "2 * {@1}");
  });
});

describe("keys through the whole editor", () => {
  async function openList(v: EditorView): Promise<void> {
    startCompletion(v);
    for (let i = 0; i < 50 && !(completionStatus(v.state) === "active" && currentCompletions(v.state).length); i++)
      await new Promise((r) => setTimeout(r, 10));
    expect(currentCompletions(v.state).length).toBeGreaterThan(0);
  }

  it("Enter accepts from an open list only after its first moments, and otherwise makes a new line", async () => {
    // The clock stands still while the list opens, so a busy machine cannot
    // make the first Enter come late; it then moves past the list's first moments.
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      const v = editor("- item\n/|");
      await openList(v);
      pressKey(v, "Enter");
      expect(v.state.doc.toString()).toBe("- item\n/\n");
      const w = editor("- item\n/h2|");
      await openList(w);
      vi.setSystemTime(Date.now() + 90);
      pressKey(w, "Enter");
      expect(marked(w.state)).toBe("- item\n## |");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [
      "Rent: 500\nPrice: 3 <!--#1 var-->\nFood: 20\n= @|",
      "Pr",
      ["Price"],
      "Rent: 500\nPrice: 3 <!--#1 var-->\nFood: 20\n= {@1}|",
    ],
    ["Price: 3 <!--#1 var-->\n/|", "hea", ["Heading 1", "Heading 2", "Heading 3"], "Price: 3 <!--#1 var-->\n# |"],
  ])(
    "letters typed in the open list of %j filter it at once, and Enter takes the first",
    async (doc, typed, labels, expected) => {
      vi.useFakeTimers({ toFake: ["Date"] });
      try {
        const v = editor(doc);
        await openList(v);
        for (const ch of typed) {
          typeText(v, ch);
          // No source is left to ask, so the list is not greyed out waiting on one.
          expect(completionStatus(v.state)).toBe("active");
        }
        expect(currentCompletions(v.state).map((o) => o.label)).toEqual(labels);
        vi.setSystemTime(Date.now() + 90);
        pressKey(v, "Enter");
        expect(marked(v.state)).toBe(expected);
      } finally {
        vi.useRealTimers();
      }
    },
  );

  it('with nothing typed after the "@", the lines stand in the locale order of their titles, equal titles in line order', async () => {
    const lines = [
      "banana: 1",
      "Apple: 2",
      "Äpfel: 3",
      "apple: 4",
      "Zebra: 5",
      "яблоко: 6",
      "Апельсин: 7",
      "Éclair: 8",
      "apple: 9",
    ];
    const v = editor(lines.join("\n") + "\n= @|");
    await openList(v);
    const offered = currentCompletions(v.state).map((o) => `${o.label}: ${o.detail}`);
    expect(offered).toEqual([...lines].sort((a, b) => a.split(":")[0].localeCompare(b.split(":")[0])));
    expect(offered.indexOf("apple: 4")).toBeLessThan(offered.indexOf("apple: 9"));
  });

  it("the keys reach rows past the ones the list has drawn", async () => {
    const lines = Array.from({ length: 40 }, (_, i) => `Item ${String(i).padStart(2, "0")}: ${i}`);
    const v = editor(lines.join("\n") + "\n= @|");
    await openList(v);
    await new Promise((r) => setTimeout(r, 90));
    for (let i = 0; i < 35; i++) pressKey(v, "ArrowDown");
    const selected = v.dom.querySelector(".cm-tooltip-autocomplete li[aria-selected]");
    expect(selected?.querySelector(".cm-completionLabel")?.textContent).toBe("Item 35");
    pressKey(v, "Enter");
    expect(v.state.doc.line(36).text).toBe("Item 35: 35 <!--#1-->");
  });

  it("ArrowDown moves in an open list; Tab accepts from it, else makes a variable, else indents", async () => {
    const v = editor("a\n/|");
    await openList(v);
    await new Promise((r) => setTimeout(r, 90));
    pressKey(v, "ArrowDown");
    pressKey(v, "Tab");
    expect(marked(v.state)).toBe("a\n# |");
    const w = editor("Rent: 500|");
    pressKey(w, "Tab");
    expect(w.state.doc.toString()).toBe("Rent: 500 <!--#1 var-->");
    const x = editor("plain|");
    pressKey(x, "Tab");
    expect(x.state.doc.toString()).toBe("  plain");
  });

  it("Backspace and Enter go through table keys, lists, span split, Markdown and plain newline", () => {
    expect(after("- a\n  - |", "Enter")).toBe("- a\n- |");
    expect(after("**a|b**", "Enter")).toBe("**a**\n|**b**");
    expect(after("> quote|", "Enter")).toBe("> quote\n> |");
    expect(after("plain|", "Enter")).toBe("plain\n|");
    expect(after("- item\n  |more", "Backspace")).toBe("- item|more");
    expect(after("- |a", "Backspace")).toBe("|a");
    expect(after("ab|", "Backspace")).toBe("a|");
  });

  function after(doc: string, key: string): string {
    const v = editor(doc);
    pressKey(v, key);
    return marked(v.state);
  }
});
