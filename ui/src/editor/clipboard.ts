/**
 * The note editor's copy, cut and paste. Copy and cut put plain text and HTML
 * for other applications and the app's own payload, which keeps references
 * and line ids working when pasted back into a note. Paste prefers the
 * payload, then HTML converted to notes Markdown, then the editor's default.
 */
import type { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { attachmentLinksAsLabels, lineTitle, removeLineMarkers, replaceRefTokens } from "../calc";
import { expandTablesForCopy } from "../tables";
import { calcEnvField, evaluationField } from "./calcState";
import { htmlToMarkdown, htmlToMarkdownInSlices, MAX_HTML_LENGTH } from "./htmlToMarkdown";
import { renderMarkdown } from "./renderMarkdown";

export const PAYLOAD_TYPE = "application/x-quillet";

export type ClipboardPayload = { note: string; text: string; detached: string; lineWise: boolean };

export type ClipboardCopy = {
  payload: ClipboardPayload;
  html: string;
  plain: string;
  ranges: { from: number; to: number }[];
};

type Piece = { from: number; to: number };

/** What copy or cut of the current selection puts on the clipboard, or null when nothing is selected. */
export function buildClipboardCopy(state: EditorState, noteId: string, isCut: boolean): ClipboardCopy | null {
  const ranges = state.selection.ranges;
  const lineWise = ranges.every((range) => range.empty);
  const pieces: Piece[] = [];
  if (lineWise) {
    for (const range of [...ranges].sort((a, b) => a.head - b.head)) {
      const line = state.doc.lineAt(range.head);
      const last = pieces[pieces.length - 1];
      if (last && last.from === line.from) continue;
      pieces.push({ from: line.from, to: line.to });
    }
  } else {
    for (const range of ranges) if (!range.empty) pieces.push({ from: range.from, to: range.to });
  }
  if (pieces.length === 0) return null;

  const evaluation = state.field(evaluationField);
  const env = state.field(calcEnvField);
  const title = (id: number) => {
    const index = evaluation.lineById.get(id);
    return index === undefined ? "?" : lineTitle(evaluation.lines[index]);
  };
  const value = (id: number) => {
    const index = evaluation.lineById.get(id);
    const result = index === undefined ? undefined : evaluation.results[index];
    return result?.kind === "value" ? result.value : title(id);
  };

  const texts: string[] = [];
  const detached: string[] = [];
  const html: string[] = [];
  const plain: string[] = [];
  for (const piece of pieces) {
    const raw = state.sliceDoc(piece.from, piece.to);
    const clean = removeLineMarkers(raw);
    const first = state.doc.lineAt(piece.from).number - 1;
    texts.push(isCut ? raw : clean);
    detached.push(replaceRefTokens(clean, value));
    const display = expandTablesForCopy(attachmentLinksAsLabels(replaceRefTokens(clean, title)), env);
    const rendered = renderMarkdown(display.lines.join("\n"), (k) => {
      const source = display.source[k];
      if (source === undefined || source < 0) return false;
      const result = evaluation.results[first + source];
      return result !== undefined && result.kind !== "text";
    });
    html.push(rendered.html);
    plain.push(rendered.plain);
  }
  const join = (parts: string[]) => (lineWise ? parts.map((part) => part + "\n").join("") : parts.join("\n"));
  const docEnd = state.doc.length;
  return {
    payload: { note: noteId, text: join(texts), detached: join(detached), lineWise },
    html: html.join(""),
    plain: join(plain),
    ranges: lineWise
      ? pieces.map((piece) =>
          piece.to < docEnd
            ? { from: piece.from, to: piece.to + 1 }
            : { from: Math.max(0, piece.from - 1), to: piece.to },
        )
      : pieces,
  };
}

/** The app's own payload on the clipboard, or null when there is none or it is malformed. */
export function readClipboardPayload(data: DataTransfer): ClipboardPayload | null {
  const raw = data.getData(PAYLOAD_TYPE);
  if (!raw) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const { note, text, detached, lineWise } = parsed as Record<string, unknown>;
  if (typeof note !== "string" || typeof text !== "string" || typeof detached !== "string") return null;
  return { note, text, detached, lineWise: Boolean(lineWise) };
}

const PRESENT_MARKER = /\s*<!--#(\d+)( var)?-->/g;

/** The text without the line-id markers whose ids lines of the note still carry. */
export function dropPresentLineIds(text: string, state: EditorState): string {
  if (!text.includes("<!--#")) return text;
  const { lineById } = state.field(evaluationField);
  return text.replace(PRESENT_MARKER, (whole, digits: string) => (lineById.has(Number(digits)) ? "" : whole));
}

/** Whether every selection range starts on a non-blank calculation line. */
export function selectionOnCalcLines(state: EditorState): boolean {
  const { results } = state.field(evaluationField);
  return state.selection.ranges.every((range) => {
    const line = state.doc.lineAt(range.from);
    if (line.text.trim() === "") return false;
    const result = results[line.number - 1];
    return result !== undefined && result.kind !== "text";
  });
}

function copyOrCut(view: EditorView, event: ClipboardEvent, noteId: string, isCut: boolean): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  const copy = buildClipboardCopy(view.state, noteId, isCut);
  if (!copy) return false;
  event.preventDefault();
  data.clearData();
  data.setData("text/plain", copy.plain);
  data.setData("text/html", `<meta charset="utf-8">${copy.html}`);
  data.setData(PAYLOAD_TYPE, JSON.stringify(copy.payload));
  if (isCut && !view.state.readOnly) {
    view.dispatch({ changes: copy.ranges, scrollIntoView: true, userEvent: "delete.cut" });
  }
  return true;
}

/** HTML up to this length is converted at once; longer HTML in slices, with the page free between them. */
export const HTML_CONVERTED_AT_ONCE = 64_000;

const usable = (markdown: string | null, state: EditorState) =>
  markdown !== null && (markdown.includes("\n") || !selectionOnCalcLines(state));

/**
 * Converts long HTML without holding the page, then pastes the Markdown (or, when the conversion
 * declines, the plain text) in one transaction: over the selection of the paste when the note has
 * not changed meanwhile, else over the selection of that moment.
 */
async function pasteLongHtml(view: EditorView, html: string, plain: string): Promise<void> {
  const start = view.state;
  const markdown = await htmlToMarkdownInSlices(html);
  const text = markdown !== null && usable(markdown, start) ? markdown : plain;
  // The editor closed meanwhile (its note was switched or its window shut): nothing to paste into.
  if (text === "" || !view.dom.isConnected || view.state.readOnly) return;
  const state = view.state.doc === start.doc ? start : view.state;
  view.dispatch(state.replaceSelection(text), { scrollIntoView: true, userEvent: "input.paste" });
}

function paste(view: EditorView, event: ClipboardEvent, noteId: string): boolean {
  const data = event.clipboardData;
  // A read-only editor is left to the default, which inserts nothing.
  if (!data || data.files.length > 0 || view.state.readOnly) return false;
  const state = view.state;
  const payload = readClipboardPayload(data);
  let text: string | null = null;
  if (payload) text = payload.note === noteId ? dropPresentLineIds(payload.text, state) : payload.detached;
  else {
    const html = data.getData("text/html");
    if (html.length > MAX_HTML_LENGTH) return false;
    if (html.length > HTML_CONVERTED_AT_ONCE) {
      event.preventDefault();
      void pasteLongHtml(view, html, data.getData("text/plain"));
      return true;
    }
    if (html) {
      const markdown = htmlToMarkdown(html);
      if (usable(markdown, state)) text = markdown;
    }
  }
  if (text === null) return false;
  event.preventDefault();
  const inserted = text;
  if (payload?.lineWise && state.selection.ranges.every((range) => range.empty)) {
    const starts = [...new Set(state.selection.ranges.map((range) => state.doc.lineAt(range.head).from))];
    view.dispatch({
      changes: starts.map((from) => ({ from, insert: inserted })),
      scrollIntoView: true,
      userEvent: "input.paste",
    });
  } else {
    view.dispatch(state.replaceSelection(inserted), { scrollIntoView: true, userEvent: "input.paste" });
  }
  return true;
}

/** The editor's copy, cut and paste handlers for the note `noteId`. */
export function clipboardHandlers(noteId: string) {
  return EditorView.domEventHandlers({
    copy: (event, view) => copyOrCut(view, event, noteId, false),
    cut: (event, view) => copyOrCut(view, event, noteId, true),
    paste: (event, view) => paste(view, event, noteId),
  });
}
