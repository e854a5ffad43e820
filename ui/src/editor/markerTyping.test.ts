// @vitest-environment jsdom
import { undo } from "@codemirror/commands";
import { beforeEach, describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import type { EditorView } from "@codemirror/view";
import { activeFormats, formatCommands } from "./formatCommands";
import { editorAt, marked, pressKey, typeText } from "./formatTesting";
import { markerRanges, skipMarkers, typographyReplacement } from "./markerTyping";

beforeEach(() => setUiLanguage("en"));

function after(doc: string, act: (view: ReturnType<typeof editorAt>) => void): string {
  const view = editorAt(doc);
  act(view);
  return marked(view.state);
}

describe("Enter inside formatted text", () => {
  it.each([
    ["**bold| text**", "**bold**\n|**text**"],
    ["**|bold**", "\n|**bold**"],
    ["**bold|**", "**bold**\n|"],
    ["*a **b| c** d*", "*a **b***\n|***c** d*"],
    ["**a |b**", "**a** \n|**b**"],
    ["- **a|b**", "- **a**\n- |**b**"],
    ["2*3|*4", "2*3\n|*4"],
    ["## |Title", "\n## |Title"],
    ["- |item", "- \n- |item"],
    ["  3. |x", "  3. \n  4. |x"],
    ["- [x] |done", "- [ ] \n- [x] |done"],
  ])("%j gives %j", (doc, expected) => {
    expect(after(doc, (view) => pressKey(view, "Enter"))).toBe(expected);
  });

  it("both halves of a split span parse back as spans", () => {
    const view = editorAt("<u>one ==two| three== four</u>");
    pressKey(view, "Enter");
    expect(view.state.doc.toString()).toBe("<u>one ==two==</u>\n<u>==three== four</u>");
    const lines = view.state.doc.toString().split("\n");
    for (const [i, line] of lines.entries()) {
      const from = view.state.doc.line(i + 1).from;
      const kept = markerRanges(view.state, view.state.doc.line(i + 1)).map((r) => view.state.sliceDoc(r.from, r.to));
      expect(kept.join(""), line).toBe(line.replace(/one |two|three| four/g, ""));
      void from;
    }
  });
});

describe("typing after formatted text", () => {
  it.each([
    ["==mark==|", "x", "==markx|=="],
    ["==mark== |rest", "x", "==mark== x|rest"],
    ["**b**  |", "y", "**b  y|**"],
    ["**b**|", " ", "**b** |"],
    ["**a *b*|**", "x", "**a *bx|***"],
    ["**a *b***|", "x", "**a *b*x|**"],
    ["`c`|", "x", "`c`x|"],
    // Right before "**==": outside, the "**" could no longer open.
    ["a |**==b==**", "x", "a **x|==b==**"],
  ])("%j typing %j gives %j", (doc, text, expected) => {
    expect(after(doc, (view) => typeText(view, text))).toBe(expected);
  });

  it("stays outside after the user stepped out with the format key", () => {
    const view = editorAt("**b**|");
    formatCommands.bold(view);
    typeText(view, "x");
    expect(marked(view.state)).toBe("**b**x|");
    formatCommands.bold(view);
    expect(view.state.doc.toString()).toBe("**b**x****");
  });

  it("stays outside after blanks that follow the place of the exit", () => {
    const view = editorAt("**b**|");
    formatCommands.bold(view);
    typeText(view, " y");
    expect(marked(view.state)).toBe("**b** y|");
  });
});

describe("text typed key by key lands as typed", () => {
  it.each([
    "2*3*4",
    "price = 10*2*3",
    "we have 2*3*4 apples",
    "a*b*c",
    "2**3",
    "*italic* text",
    "**bold** x",
    "x_1_2",
    "==mark==x",
    "~~old~~ new",
    "<u>u</u>v",
    "(*a*b)",
    "**a *b* c** d",
  ])("%j", (sequence) => {
    expect(after("|", (view) => typeText(view, sequence))).toBe(sequence + "|");
  });

  it("also after text that was there, in the middle of a line", () => {
    expect(after("total: |, done", (view) => typeText(view, "*a*b 2*3*4"))).toBe("total: *a*b 2*3*4|, done");
  });

  it.each([
    ["an arrow key", (view: EditorView) => (pressKey(view, "ArrowLeft"), pressKey(view, "ArrowRight"))],
    ["a click", (view: EditorView) => view.dispatch({ selection: { anchor: 8 }, userEvent: "select.pointer" })],
    [
      "Backspace",
      (view: EditorView) => {
        typeText(view, "y");
        pressKey(view, "Backspace");
      },
    ],
  ])("continues the span when the cursor came to its end by %s", (_how, move) => {
    const view = editorAt("|");
    typeText(view, "**bold**");
    expect(activeFormats(view.state).has("bold")).toBe(false);
    move(view);
    expect(marked(view.state)).toBe("**bold**|");
    expect(activeFormats(view.state).has("bold")).toBe(true);
    typeText(view, "x");
    expect(marked(view.state)).toBe("**boldx|**");
  });

  it("typing on inside a continued span stays inside it", () => {
    const view = editorAt("*it*|");
    typeText(view, " more");
    expect(marked(view.state)).toBe("*it more|*");
  });
});

describe("Backspace and Delete across markers", () => {
  it.each([
    ["**bold**|", "Backspace", "**bol|**"],
    ["**b**|", "Backspace", "|"],
    ["`a`|", "Backspace", "|"],
    ["|<u>ab</u>", "Delete", "|<u>b</u>"],
    ["[label](https://x.org)|", "Backspace", "[labe|](https://x.org)"],
    ["x\n**|a**", "Backspace", "x**|a**"],
    ["**|a**", "Backspace", "**|a**"],
    ["**a|**\ny", "Delete", "**a|**y"],
    ["2*3*|4", "Backspace", "2*3|4"],
    ["a😀**|b**", "Backspace", "a|**b**"],
  ])("%j with %s gives %j", (doc, key, expected) => {
    expect(after(doc, (view) => pressKey(view, key))).toBe(expected);
  });

  it("skipMarkers steps across adjacent markers only", () => {
    const ranges = [
      { from: 0, to: 2 },
      { from: 2, to: 3 },
      { from: 5, to: 6 },
    ];
    expect(skipMarkers(ranges, 3, -1)).toBe(0);
    expect(skipMarkers(ranges, 0, 1)).toBe(3);
    expect(skipMarkers(ranges, 4, 1)).toBe(4);
  });
});

describe("deletions that cut spans", () => {
  it.each([
    ["**bo⟨ld** x⟩", "Backspace", "", "**bo|**"],
    ["**⟨bold⟩**", "", "X", "X|"],
    ["**bo⟨ld** x⟩", "", "Y", "**boY|**"],
    ["⟨x **bo⟩ld**", "Delete", "", "|**ld**"],
    ["a ⟨**b**⟩ c", "Delete", "", "a | c"],
    // A blank left beside a marker moves out past it, so the span still reads.
    ["**a b|**", "Backspace", "", "**a** |"],
    ["**|a b**", "Delete", "", "| **b**"],
    ["~~*a b|*~~", "Backspace", "", "~~*a*~~ |"],
    // Two spans of one mark brought together become one.
    ["*a*| *b*", "Delete", "", "*a|b*"],
    [
      '<span style="color:red">*a*</span>| <span style="color:red">*b*</span>',
      "Delete",
      "",
      '<span style="color:red">*a|b*</span>',
    ],
    // A span holding nothing but a span that went goes too.
    ["x ==`f`|==", "Backspace", "", "x |"],
  ])("%j %s%s gives %j", (doc, key, typed, expected) => {
    expect(
      after(doc, (view) => {
        if (key) pressKey(view, key);
        if (typed) typeText(view, typed);
      }),
    ).toBe(expected);
  });
});

describe("which deletions the repair looks at", () => {
  it.each([
    ["delete.selection", "**bo**"],
    ["input.paste", "**bo**"],
    ["input.format", "**bo"],
    [undefined, "**bo"],
  ])("a cut of a span's end with the event %s gives %j", (userEvent, expected) => {
    const view = editorAt("**bold**");
    view.dispatch({ changes: { from: 4, to: 8 }, userEvent });
    expect(view.state.doc.toString()).toBe(expected);
  });
});

describe("the cursor and line prefixes", () => {
  it("a cursor set inside a prefix goes to its end", () => {
    const view = editorAt("## Title");
    view.dispatch({ selection: { anchor: 1 } });
    expect(marked(view.state)).toBe("## |Title");
  });

  it("left at the start of an item's text goes to the end of the line above", () => {
    const view = editorAt("a\n- |b");
    pressKey(view, "ArrowLeft");
    expect(marked(view.state)).toBe("a|\n- b");
  });

  it("a calculation line's heading marks are text to the cursor", () => {
    const view = editorAt("## 2+2");
    view.dispatch({ selection: { anchor: 1 } });
    expect(marked(view.state)).toBe("#|# 2+2");
  });
});

describe("typography", () => {
  const ru: [string, string] = ["«", "»"];
  const en: [string, string] = ["“", "”"];
  it.each([
    ["a --", " ", en, { replace: 2, text: "— " }],
    ["--", " ", en, { replace: 2, text: "— " }],
    ["---", " ", en, null],
    ["слово", '"', en, { replace: 0, text: "»" }],
    ["word", '"', ru, { replace: 0, text: "”" }],
    ["", '"', en, { replace: 0, text: "“" }],
    ["", '"', ru, { replace: 0, text: "«" }],
    ["say (", '"', en, { replace: 0, text: "“" }],
    ["12", '"', ru, { replace: 0, text: "»" }],
    ['<span style="color:red', '"', en, null],
    ["a", "x", en, null],
  ] as const)("%j then %j", (before, typed, quotes, expected) => {
    expect(typographyReplacement(before, typed, quotes)).toEqual(expected);
  });

  it("one undo brings back what was typed", () => {
    const view = editorAt("a |");
    typeText(view, "-- ");
    expect(marked(view.state)).toBe("a — |");
    undo(view);
    expect(marked(view.state)).toBe("a -- |");
  });

  it.each([
    ["`code --|", " ", "`code -- |"],
    ["10 - 2|", '"', '10 - 2"|'],
    ["see www.x.org/a--|", " ", "see www.x.org/a-- |"],
    ["<!-- a --|", " ", "<!-- a -- |"],
    ["Привет, |", '"', "Привет, «|"],
  ])("%j typing %j gives %j", (doc, typed, expected) => {
    expect(after(doc, (view) => typeText(view, typed))).toBe(expected);
  });
});

describe("bracket closing", () => {
  it("closes round, square and curly brackets; Backspace takes an empty pair", () => {
    expect(after("|", (v) => typeText(v, "("))).toBe("(|)");
    expect(after("|", (v) => typeText(v, "{"))).toBe("{|}");
    expect(after("|", (v) => typeText(v, "<"))).toBe("<|");
    expect(after("(|)", (v) => pressKey(v, "Backspace"))).toBe("|");
    expect(after("|", (v) => typeText(v, "(a)"))).toBe("(a)|");
  });
});
