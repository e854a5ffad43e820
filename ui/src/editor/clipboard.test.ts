// @vitest-environment jsdom
import { EditorSelection, EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { setUiLanguage } from "../model/settings";
import { undo } from "@codemirror/commands";
import { HTML_CONVERTED_AT_ONCE, PAYLOAD_TYPE, readClipboardPayload } from "./clipboard";
import { MAX_DEPTH } from "./htmlToMarkdown";
import { mountEditor } from "./editorTesting";

let view: EditorView | null = null;
beforeAll(() => setUiLanguage("en"));
afterEach(() => view?.destroy());

/** A clipboard as a page sees it in a copy or paste event. */
function clipboard(entries: Record<string, string> = {}, files = 0) {
  const data = new Map(Object.entries(entries));
  return {
    data,
    files: Array.from({ length: files }, () => ({})),
    getData: (type: string) => data.get(type) ?? "",
    setData: (type: string, value: string) => void data.set(type, value),
    clearData: () => data.clear(),
  };
}

function fire(v: EditorView, type: "copy" | "cut" | "paste", data: ReturnType<typeof clipboard>): boolean {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", { value: data });
  v.contentDOM.dispatchEvent(event);
  return event.defaultPrevented;
}

function editor(doc: string, ranges?: [number, number][], noteId = "note-a", readOnly = false): EditorView {
  const extra = [EditorState.allowMultipleSelections.of(true), readOnly ? EditorState.readOnly.of(true) : []];
  view = mountEditor(doc, extra, undefined, { noteId }).view;
  if (ranges) view.dispatch({ selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))) });
  return view;
}

const note = "price = 5 <!--#1-->\ntotal = {@1} * 2 <!--#2-->\nmissing {@9}\nplain *words*";
const lineStart = (v: EditorView, n: number) => v.state.doc.line(n).from;

describe("copy", () => {
  test("a cursor copies its whole line in three forms, references as values, titles or ?", () => {
    const v = editor(note);
    v.dispatch({ selection: { anchor: lineStart(v, 2) + 3 } });
    const data = clipboard();
    expect(fire(v, "copy", data)).toBe(true);
    const payload = JSON.parse(data.data.get(PAYLOAD_TYPE)!);
    expect(payload).toEqual({
      note: "note-a",
      text: "total = {@1} * 2\n",
      detached: "total = 5 * 2\n",
      lineWise: true,
    });
    expect(data.data.get("text/plain")).toBe("total = price * 2\n");
    expect(data.data.get("text/html")).toBe('<meta charset="utf-8"><div>total = price * 2</div>');
    expect([...data.data.keys()]).toEqual(["text/plain", "text/html", PAYLOAD_TYPE]);
    expect(v.state.doc.toString()).toBe(note);
  });

  test("a reference no line carries becomes ?", () => {
    const v = editor(note);
    v.dispatch({ selection: { anchor: lineStart(v, 3) } });
    const data = clipboard();
    fire(v, "copy", data);
    expect(JSON.parse(data.data.get(PAYLOAD_TYPE)!).detached).toBe("missing ?\n");
    expect(data.data.get("text/plain")).toBe("missing ?\n");
  });

  test.each([
    [
      "two cursors on one line copy it once",
      [
        [0, 0],
        [3, 3],
      ],
      "price = 5\n",
    ],
    [
      "cursors on two lines copy both",
      [
        [0, 0],
        [22, 22],
      ],
      "price = 5\ntotal = {@1} * 2\n",
    ],
    [
      "empty ranges among selections are ignored",
      [
        [0, 5],
        [22, 22],
        [28, 33],
      ],
      "price\n{@1} ",
    ],
  ] as [string, [number, number][], string][])("%s", (_name, ranges, text) => {
    const v = editor(note, ranges);
    const data = clipboard();
    fire(v, "copy", data);
    expect(JSON.parse(data.data.get(PAYLOAD_TYPE)!).text).toBe(text);
  });

  test("calculation lines keep their asterisks, text lines are formatted", () => {
    const v = editor("2*3*4\nplain *words*", [[0, 19]]);
    const data = clipboard();
    fire(v, "copy", data);
    expect(data.data.get("text/plain")).toBe("2*3*4\nplain words");
    expect(data.data.get("text/html")).toBe('<meta charset="utf-8"><div>2*3*4<br>plain <em>words</em></div>');
  });
});

describe("cut and paste", () => {
  test("a cut line keeps its id when pasted back into the same note", () => {
    const v = editor(note);
    v.dispatch({ selection: { anchor: 2 } });
    const data = clipboard();
    expect(fire(v, "cut", data)).toBe(true);
    expect(v.state.doc.line(1).text).toBe("total = {@1} * 2 <!--#2-->");
    v.dispatch({ selection: { anchor: lineStart(v, 3) + 4 } });
    expect(fire(v, "paste", data)).toBe(true);
    expect(v.state.doc.line(3).text).toBe("price = 5 <!--#1-->");
    expect(v.state.doc.line(4).text).toBe("plain *words*");
  });

  test("the last line is cut with the line break before it", () => {
    const v = editor("a\nb");
    v.dispatch({ selection: { anchor: 3 } });
    fire(v, "cut", clipboard());
    expect(v.state.doc.toString()).toBe("a");
  });

  test("a read-only editor only copies on cut", () => {
    const v = editor("a\nb", undefined, "note-a", true);
    const data = clipboard();
    fire(v, "cut", data);
    expect(v.state.doc.toString()).toBe("a\nb");
    expect(data.data.get("text/plain")).toBe("a\n");
  });

  test("a read-only editor takes no paste", () => {
    const v = editor("a", undefined, "note-a", true);
    const payload = { note: "note-a", text: "x", detached: "x", lineWise: false };
    fire(v, "paste", clipboard({ [PAYLOAD_TYPE]: JSON.stringify(payload), "text/html": "<b>b</b>" }));
    expect(v.state.doc.toString()).toBe("a");
  });

  test("a copy pasted into another note brings values", () => {
    const source = editor(note);
    source.dispatch({ selection: { anchor: lineStart(source, 2) } });
    const data = clipboard();
    fire(source, "copy", data);
    source.destroy();
    const target = editor("x|", undefined, "note-b");
    target.dispatch({ selection: { anchor: 1 } });
    fire(target, "paste", data);
    expect(target.state.doc.toString()).toBe("total = 5 * 2\nx");
  });

  test("pasting a cut again in the same note gives lines without their present ids", () => {
    const v = editor("a <!--#4-->\nb");
    const payload = { note: "note-a", text: "a <!--#4-->\nc <!--#7-->", detached: "", lineWise: false };
    v.dispatch({ selection: { anchor: v.state.doc.length } });
    fire(v, "paste", clipboard({ [PAYLOAD_TYPE]: JSON.stringify(payload) }));
    expect(v.state.doc.toString()).toBe("a <!--#4-->\nba\nc <!--#7-->");
  });

  test.each([
    ["bold word on a text line becomes Markdown", "text |", "<b>bold</b>", "text **bold**"],
    ["bold word on a calculation line arrives as plain text", "2 * 3|", "<b>2</b>", "2 * 3p"],
    ["two rich lines convert on a calculation line", "1 + |", "<h1>T</h1><p>x</p>", "1 + # T\n\nx"],
    ["plain HTML arrives as plain text", "x|", "<p>a</p>", "xp"],
  ])("%s", (_name, doc, html, expected) => {
    const v = editor(doc);
    fire(v, "paste", clipboard({ "text/html": html, "text/plain": "p" }));
    expect(v.state.doc.toString()).toBe(expected);
  });

  // Long HTML: a documentation page of many sections, each with a heading, a bold word and a list.
  const section = (n: number) => `<h2>Part ${n}</h2><p>Some <b>bold</b> text ${n}.</p><ul><li>item ${n}</li></ul>`;
  const longHtml = (sections: number) => Array.from({ length: sections }, (_, n) => section(n)).join("");
  // Just past the size that is converted at once, so the sliced conversion runs but stays short.
  const SECTIONS = 900;
  // A busy machine runs the slices slowly: these wait far longer than they take when it is quiet.
  const LONG_PASTE_MS = 60_000;
  const nested = (depth: number) => "<div>".repeat(depth) + "<b>deep</b>" + "</div>".repeat(depth);

  test("long HTML is converted after the paste event, and pasted as one undo step", async () => {
    const html = longHtml(SECTIONS);
    expect(html.length).toBeGreaterThan(HTML_CONVERTED_AT_ONCE);
    const v = editor("start |");
    expect(fire(v, "paste", clipboard({ "text/html": html, "text/plain": "plain" }))).toBe(true);
    expect(v.state.doc.toString()).toBe("start ");
    await vi.waitFor(() => expect(v.state.doc.length).toBeGreaterThan(1000), { timeout: LONG_PASTE_MS });
    const doc = v.state.doc.toString();
    expect(doc.startsWith("start ## Part 0\n\nSome **bold** text 0.\n\n- item 0\n\n## Part 1\n")).toBe(true);
    expect(doc.endsWith(`- item ${SECTIONS - 1}`)).toBe(true);
    undo(v);
    expect(v.state.doc.toString()).toBe("start ");
  }, LONG_PASTE_MS);

  test("long HTML goes where the cursor is when the note changed during the conversion", async () => {
    const v = editor("ab|");
    fire(v, "paste", clipboard({ "text/html": longHtml(SECTIONS), "text/plain": "plain" }));
    v.dispatch({ changes: { from: 0, insert: "typed " }, selection: { anchor: 0 } });
    await vi.waitFor(() => expect(v.state.doc.length).toBeGreaterThan(1000), { timeout: LONG_PASTE_MS });
    expect(v.state.doc.toString().startsWith("## Part 0\n")).toBe(true);
    expect(v.state.doc.toString().endsWith(`- item ${SECTIONS - 1}typed ab`)).toBe(true);
  }, LONG_PASTE_MS);

  test.each([
    ["nested deeper than any document", nested(MAX_DEPTH + 1) + "x".repeat(HTML_CONVERTED_AT_ONCE)],
    ["long HTML that holds only plain paragraphs", "<p>plain words</p>".repeat(5000)],
  ])("long HTML %s is pasted as its plain text", async (_name, html) => {
    const v = editor("x|");
    expect(fire(v, "paste", clipboard({ "text/html": html, "text/plain": "the plain text" }))).toBe(true);
    await vi.waitFor(() => expect(v.state.doc.toString()).toBe("xthe plain text"), { timeout: LONG_PASTE_MS });
  }, LONG_PASTE_MS);

  test("short HTML nested deeper than any document is pasted as its plain text", () => {
    const v = editor("x|");
    fire(v, "paste", clipboard({ "text/html": nested(MAX_DEPTH + 1), "text/plain": "p" }));
    expect(v.state.doc.toString()).toBe("xp");
  });

  test("a clipboard with files is not converted here: the files are stored as attachments instead", async () => {
    const v = editor("x|");
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(fire(v, "paste", clipboard({ "text/html": "<b>b</b>", "text/plain": "p" }, 1))).toBe(true);
    expect(v.state.doc.toString()).toBe("x");
    // These stand-in files have no bytes: storing them fails, and that is reported.
    await vi.waitFor(() => expect(error).toHaveBeenCalled());
    error.mockRestore();
  });
});

describe("readClipboardPayload", () => {
  test.each([
    [
      "valid",
      '{"note":"n","text":"t","detached":"d","lineWise":1}',
      { note: "n", text: "t", detached: "d", lineWise: true },
    ],
    ["absent", undefined, null],
    ["not JSON", "{", null],
    ["an array", "[]", null],
    ["a field of another type", '{"note":1,"text":"t","detached":"d"}', null],
    ["missing detached", '{"note":"n","text":"t"}', null],
  ])("%s", (_name, raw, expected) => {
    const data = clipboard(raw === undefined ? {} : { [PAYLOAD_TYPE]: raw });
    expect(readClipboardPayload(data as unknown as DataTransfer)).toEqual(expected);
  });
});
