// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { beforeEach, describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import { formatKeymap } from "./formatCommands";
import { editorAt, marked, parseMarked, pressKey, typeText } from "./formatTesting";
import { encodeLinkAddress, linkAt, linkUrlToOpen, normalizeLinkUrl } from "./links";

beforeEach(() => setUiLanguage("en"));

describe("normalizeLinkUrl", () => {
  it.each([
    ["  <https://a.org/x>  ", "https://a.org/x"],
    ["tel:+34123", "tel:+34123"],
    ["www.Example.com", "https://www.Example.com"],
    ["WWW.x.org", "https://WWW.x.org"],
    ["MAILTO:a@b.org", "MAILTO:a@b.org"],
    ["HTTP://x.org", "HTTP://x.org"],
    ["ftp://x.org", undefined],
    [".files/a.png", undefined],
    ["javascript:alert(1)", undefined],
    ["a@b.org", undefined],
    ["", undefined],
  ])("%j gives %j", (text, expected) => {
    expect(normalizeLinkUrl(text)).toBe(expected);
  });
});

describe("linkUrlToOpen", () => {
  it.each([
    ["www.example.com", "https://www.example.com/"],
    ["https://example.com/a b", "https://example.com/a%20b"],
    ["https://example.com/a;b$(touch x)'\"", "https://example.com/a;b$(touch%20x)'%22"],
    ["https://exa mple.com", undefined],
    ["https://a.org/\nx", undefined],
    ["https://a.org/\u0085", undefined],
    ["http://", undefined],
    ["mailto:a@b.org", "mailto:a@b.org"],
    ["ftp://x.org", undefined],
  ])("%j opens %j", (text, expected) => {
    expect(linkUrlToOpen(text)).toBe(expected);
  });
});

describe("encodeLinkAddress", () => {
  it("encodes blanks, brackets and control characters so the address cannot end the link", () => {
    expect(encodeLinkAddress("  https://a.org/my file  ")).toBe("https://a.org/my%20file");
    expect(encodeLinkAddress("https://a.org/x) and [y](z")).toBe("https://a.org/x%29%20and%20[y]%28z");
    expect(encodeLinkAddress("a\tb\u0001")).toBe("a%09b%01");
  });
});

describe("linkAt", () => {
  function at(text: string) {
    const { doc, selection } = parseMarked(text);
    const state = editorAt(doc).state;
    const link = linkAt(state, selection.main.head);
    return (
      link && {
        label: state.sliceDoc(link.labelFrom, link.labelTo),
        url: link.url,
        text: state.sliceDoc(link.from, link.to),
      }
    );
  }
  it.each([
    ["x [la|bel](https://a.org) y", { label: "label", url: "https://a.org", text: "[label](https://a.org)" }],
    ["x |[label](https://a.org)", { label: "label", url: "https://a.org", text: "[label](https://a.org)" }],
    ["x [label](https://a.org)| y", { label: "label", url: "https://a.org", text: "[label](https://a.org)" }],
    ["x| [label](https://a.org)", null],
    ["[📎 f|ile](.files/a.pdf)", null],
    ["[no add|ress]", null],
  ])("%j", (text, expected) => {
    expect(at(text)).toEqual(expected);
  });
});

describe("link panel", () => {
  const panel = (view: ReturnType<typeof editorAt>) => view.dom.querySelector(".link-panel");

  it("shows under a link holding the cursor and edits, removes and opens it", () => {
    const view = editorAt("see [site|](https://a.org) now");
    expect(panel(view)).not.toBeNull();
    const field = panel(view)!.querySelector("input")!;
    expect(field.value).toBe("https://a.org");
    expect(field.getAttribute("aria-label")).toBe("Link address");
    field.value = " https://a.org/my page(1) ";
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", cancelable: true }));
    expect(view.state.doc.toString()).toBe("see [site](https://a.org/my%20page%281%29) now");
    const [, remove] = panel(view)!.querySelectorAll("button");
    expect(remove.textContent).toBe("Remove link");
    remove.click();
    expect(marked(view.state)).toBe("see site| now");
    expect(panel(view)).toBeNull();
  });

  it("keeps the same panel while the cursor moves inside the link; none with the cursor outside", () => {
    const view = editorAt("see [site|](https://a.org) now");
    const first = panel(view);
    view.dispatch({ selection: { anchor: 6 } });
    expect(panel(view)).toBe(first);
    view.dispatch({ selection: { anchor: 1 } });
    expect(panel(view)).toBeNull();
  });

  it("shows no panel for two cursors", () => {
    const view = editorAt("[a|](https://a.org) [b|](https://b.org)", [EditorState.allowMultipleSelections.of(true)]);
    expect(view.state.selection.ranges).toHaveLength(2);
    expect(panel(view)).toBeNull();
  });
});

describe("the link command and Enter in a link's address", () => {
  const at = (start: string) => editorAt(start, [formatKeymap({ link: "Mod+KeyK" })]);
  const ctrlK = (view: ReturnType<typeof editorAt>) => pressKey(view, "k", { ctrlKey: true });

  it.each([
    // Typed over the "https://" that the command selected, then Enter.
    ["see ⟨end⟩ now", "https://x.example/", "see [end](https://x.example/)| now"],
    // Enter at once, with "https://" still selected.
    ["see ⟨end⟩ now", "", "see [end](https://)| now"],
    // At the end of the line the link stays whole too.
    ["see ⟨end⟩", "ftp.example/a", "see [end](ftp.example/a)|"],
  ])("%j, typing %j and Enter gives %j", (start, typed, expected) => {
    const view = at(start);
    expect(ctrlK(view)).toBe(true);
    expect(marked(view.state)).toContain("⟨https://⟩");
    typeText(view, typed);
    expect(pressKey(view, "Enter")).toBe(true);
    expect(marked(view.state)).toBe(expected);
    expect(view.state.doc.lines).toBe(1);
  });

  it("leaves Enter in a link's label and after the link to the other keys", () => {
    const inLabel = editorAt("see [la|bel](https://a.org) now");
    pressKey(inLabel, "Enter");
    expect(inLabel.state.doc.lines).toBe(2);
    const after = editorAt("see [label](https://a.org)| now");
    pressKey(after, "Enter");
    expect(after.state.doc.line(1).text).toBe("see [label](https://a.org)");
  });

  it.each(["see [Exam|ple](https://a.org) now", "see [⟨Example⟩](https://a.org) now"])(
    "in %j puts the keyboard into the link's panel on its address instead of nesting a link",
    (start) => {
      const view = at(start);
      const before = view.state.doc.toString();
      expect(ctrlK(view)).toBe(true);
      expect(view.state.doc.toString()).toBe(before);
      const field = view.dom.querySelector<HTMLInputElement>(".link-panel input")!;
      expect(document.activeElement).toBe(field);
      expect([field.selectionStart, field.selectionEnd]).toEqual([0, "https://a.org".length]);
      field.value = "https://b.org";
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", cancelable: true }));
      expect(view.state.doc.toString()).toBe("see [Example](https://b.org) now");
    },
  );
});
