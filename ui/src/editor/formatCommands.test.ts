// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { runScopeHandlers } from "@codemirror/view";
import { setUiLanguage } from "../model/settings";
import {
  activeFormats,
  formatCommands,
  formatKeymap,
  insertFunctionCall,
  setTextColor,
  type FormatCommandId,
} from "./formatCommands";
import { formatKeymapCompartment } from "./extensions";
import { pendingPairs, spanExit } from "./formatState";
import { editorAt, marked } from "./formatTesting";

beforeEach(() => setUiLanguage("en"));

function run(doc: string, id: FormatCommandId): string {
  const view = editorAt(doc);
  expect(formatCommands[id](view)).toBe(true);
  return marked(view.state);
}

describe("format commands", () => {
  it.each([
    ["**bo|ld**", "bold", "bo|ld"],
    ["**bold|**", "bold", "**bold**|"],
    ["**b⟨ol⟩d**", "bold", "⟨bold⟩"],
    ["**⟨bold** word⟩", "bold", "**⟨bold word⟩**"],
    ["⟨a\nb\nc⟩", "bold", "**⟨a**\n**b**\n**c⟩**"],
    ["a|b", "italic", "a*|*b"],
    ["⟨x⟩", "underline", "<u>⟨x⟩</u>"],
    ["⟨x⟩", "strike", "~~⟨x⟩~~"],
    ["⟨x⟩", "highlight", "==⟨x⟩=="],
    ["⟨x⟩", "code", "`⟨x⟩`"],
    ["==ma|rk==", "highlight", "ma|rk"],
    ["## Tit|le", "h2", "Tit|le"],
    ["### T|itle", "plainText", "T|itle"],
    ["- [ ] t|ask", "plainText", "t|ask"],
    ["#  Tit|le", "h2", "## Tit|le"],
    ["|", "h1", "# |"],
    ["|x", "bulletList", "- |x"],
    ["⟨a\nb\nc⟩", "numberedList", "1. ⟨a\n2. b\n3. c⟩"],
    ["⟨1. a\n2. b⟩", "numberedList", "⟨a\nb⟩"],
    ["⟨1. a\nb⟩", "numberedList", "⟨a\n2. b⟩"],
    ["- [x] do|ne", "checklist", "do|ne"],
    ["- [ ] ta|sk", "bulletList", "- ta|sk"],
    ["## **a** and ==b|==", "clearFormat", "a and b|"],
    ["[l](https://x.org) **b|**", "clearFormat", "[l](https://x.org) b|"],
    ["⟨www.example.com⟩", "link", "[|](www.example.com)"],
    ["|", "link", "[⟨link⟩](https://)"],
  ] as [string, FormatCommandId, string][])("%j with %s gives %j", (doc, id, expected) => {
    expect(run(doc, id)).toBe(expected);
  });

  it("finds no spans on a calculation line: toggling wraps again", () => {
    expect(run("**2|**", "bold")).toBe("**2**|");
    expect(run("⟨2*3*4⟩", "italic")).toBe("*⟨2*3*4⟩*");
    expect(run("2*3|*4", "italic")).toBe("2*3*|**4");
  });

  it("stepping out of a span's end marks the place and changes no text", () => {
    const view = editorAt("**bold**|");
    formatCommands.bold(view);
    expect(marked(view.state)).toBe("**bold**|");
    expect(view.state.field(spanExit)).toBe(8);
    expect(activeFormats(view.state).has("bold")).toBe(false);
  });

  it("the placeholder label follows the UI language", () => {
    setUiLanguage("ru");
    expect(run("|", "link")).toBe("[⟨ссылка⟩](https://)");
  });

  it("puts every selection range through the toggle", () => {
    const view = editorAt("⟨a⟩ b ⟨c⟩", [EditorState.allowMultipleSelections.of(true)]);
    formatCommands.bold(view);
    expect(marked(view.state)).toBe("**⟨a⟩** b **⟨c⟩**");
  });
});

describe("pending pairs", () => {
  it("an empty pair vanishes when the cursor leaves it", () => {
    const view = editorAt("ab|");
    formatCommands.italic(view);
    expect(marked(view.state)).toBe("ab*|*");
    expect(view.state.field(pendingPairs)).toHaveLength(1);
    view.dispatch({ selection: { anchor: 0 } });
    expect(marked(view.state)).toBe("|ab");
    expect(view.state.field(pendingPairs)).toHaveLength(0);
  });

  it("a pair with a letter typed inside stays", () => {
    const view = editorAt("ab |");
    formatCommands.italic(view);
    view.dispatch(view.state.replaceSelection("x"));
    view.dispatch({ selection: { anchor: 0 } });
    expect(view.state.doc.toString()).toBe("ab *x*");
  });

  it("pairs nested back to back go together, only once the cursor leaves the outer one", () => {
    const view = editorAt("a |");
    formatCommands.bold(view);
    formatCommands.italic(view);
    expect(marked(view.state)).toBe("a ***|***");
    view.dispatch({ selection: { anchor: 4 } });
    expect(marked(view.state)).toBe("a **|**");
    view.dispatch({ selection: { anchor: 0 } });
    expect(view.state.doc.toString()).toBe("a ");
  });
});

describe("setTextColor and insertFunctionCall", () => {
  it.each([
    ['<span style="color:blue">ab⟨c d⟩</span>', "red", '<span style="color:red">⟨abc d⟩</span>'],
    ['<span style="color:red">a|b</span>', null, "a|b"],
    ["a|", "green", 'a<span style="color:green">|</span>'],
  ] as const)("%j coloured %s gives %j", (doc, color, expected) => {
    const view = editorAt(doc);
    setTextColor(view, color);
    expect(marked(view.state)).toBe(expected);
  });

  it("writes the call around the selection", () => {
    const view = editorAt("⟨1; 2⟩");
    insertFunctionCall(view, "SUM");
    expect(marked(view.state)).toBe("SUM(1; 2)|");
  });
});

describe("activeFormats", () => {
  it.each([
    ["**b|old**", ["bold"]],
    ["**bold**|", ["bold"]],
    ["**bold**  |", ["bold"]],
    ["*a **b|** c*", ["bold", "italic"]],
    ["`co|de`", ["code"]],
    ["<u>a|b</u> ==c==", ["underline"]],
    ['<span style="color:red">a|b</span>', []],
    ["[la|bel](https://x.org)", ["link"]],
    ["## Ti|tle", ["h2"]],
    ["- [ ] ta|sk", ["checklist"]],
    ["- it|em", ["bulletList"]],
    ["3. it|em", ["numberedList"]],
    ["2*3|*4", []],
  ])("%j is %j", (doc, expected) => {
    expect([...activeFormats(editorAt(doc).state)].sort()).toEqual([...expected].sort());
  });
});

describe("formatKeymap", () => {
  function press(doc: string, bindings: Record<string, string>, key: string, mods: KeyboardEventInit = {}) {
    const view = editorAt(doc);
    view.dispatch({ effects: formatKeymapCompartment.reconfigure(formatKeymap(bindings)) });
    const event = new KeyboardEvent("keydown", { key, ctrlKey: true, ...mods });
    runScopeHandlers(view, event, "editor");
    return marked(view.state);
  }

  it("binds each bound command and leaves unbound ones without a key", () => {
    expect(press("⟨a⟩", { bold: "Mod+KeyB" }, "b")).toBe("**⟨a⟩**");
    expect(press("⟨a⟩", { bold: "" }, "b")).toBe("⟨a⟩");
    expect(press("⟨a⟩", { italic: "" }, "i")).toBe("⟨a⟩");
    expect(press("⟨a⟩", { italic: "Mod+KeyJ" }, "j")).toBe("*⟨a⟩*");
  });
});
