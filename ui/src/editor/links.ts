/**
 * Links in the note: the address check every opener uses, Ctrl- (Cmd-)
 * click to open, and the panel under a link that edits, opens or removes it.
 */
import { Facet, Prec, StateField, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, getTooltip, keymap, showTooltip, type Tooltip } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { texts } from "../model/settings";
import { treeUpTo } from "./formatSpans";

const allowedScheme = /^(?:https?|mailto|tel):/i;

/**
 * The address as a link may hold it: trimmed, without angle brackets, with
 * "https://" before a bare "www." address; nothing unless it is http, https,
 * mailto or tel.
 */
export function normalizeLinkUrl(text: string): string | undefined {
  let url = text.trim();
  if (url.startsWith("<")) url = url.slice(1);
  if (url.endsWith(">")) url = url.slice(0, -1);
  if (/^www\./i.test(url)) url = "https://" + url;
  return allowedScheme.test(url) ? url : undefined;
}

// C0 and C1 controls and DEL. A URL parser drops tabs and line breaks
// silently, so an address that held one would open somewhere else than shown.
const controlCharacter = /[\u0000-\u001f\u007f-\u009f]/;

/**
 * The address to hand to the system's handler: accepted by
 * `normalizeLinkUrl`, free of control characters and a well-formed URL,
 * in its serialised, percent-encoded form.
 */
export function linkUrlToOpen(text: string): string | undefined {
  const url = normalizeLinkUrl(text);
  if (url === undefined || controlCharacter.test(url)) return undefined;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return undefined;
  }
  return allowedScheme.test(parsed.href) ? parsed.href : undefined;
}

/**
 * The address as the panel writes it into the note: trimmed, with every
 * blank, "(", ")" and control character percent-encoded, so that it cannot
 * end the link early or break the line.
 */
export function encodeLinkAddress(text: string): string {
  return text
    .trim()
    .replace(/[\s()\u0000-\u001f\u007f-\u009f]/g, (ch) =>
      [...new TextEncoder().encode(ch)].map((b) => "%" + b.toString(16).toUpperCase().padStart(2, "0")).join(""),
    );
}

export type LinkRange = {
  from: number;
  to: number;
  labelFrom: number;
  labelTo: number;
  urlFrom: number;
  urlTo: number;
  url: string;
};

function enclosingLink(state: EditorState, pos: number, side: -1 | 1): SyntaxNode | null {
  for (let node: SyntaxNode | null = treeUpTo(state, pos + 1).resolveInner(pos, side); node; node = node.parent) {
    if (node.name === "Link") return node;
  }
  return null;
}

/** The link around `pos` (an attachment link is none of the editor's). */
export function linkAt(state: EditorState, pos: number): LinkRange | null {
  const link = enclosingLink(state, pos, -1) ?? enclosingLink(state, pos, 1);
  if (!link) return null;
  const url = link.getChild("URL");
  const marks = link.getChildren("LinkMark");
  if (!url || marks.length < 2 || state.sliceDoc(link.from, link.to).includes("(.files/")) return null;
  return {
    from: link.from,
    to: link.to,
    labelFrom: marks[0].to,
    labelTo: marks[1].from,
    urlFrom: url.from,
    urlTo: url.to,
    url: state.sliceDoc(url.from, url.to),
  };
}

const linkNodeNames = new Set(["Link", "URL", "Autolink"]);

/** The address of the link under `pos`, or null when there is no link with an address. */
export function linkAddressAt(state: EditorState, pos: number): string | null {
  let node: SyntaxNode | null = treeUpTo(state, pos + 1).resolveInner(pos, 1);
  while (node && !linkNodeNames.has(node.name)) node = node.parent;
  if (!node) return null;
  const link = node.name === "Link" ? node : node.parent?.name === "Link" ? node.parent : node;
  const address = link.name === "Link" ? link.getChild("URL") : link;
  if (!address) return null;
  return state.sliceDoc(address.from, address.to);
}

/** Ctrl- (Cmd-) click on a link opens its address; a refused address is swallowed. */
export function linkClickOpener(openUrl: (url: string) => void): Extension {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const address = linkAddressAt(view.state, pos);
      if (address === null) return false;
      event.preventDefault();
      const url = linkUrlToOpen(address);
      if (url !== undefined) openUrl(url);
      return true;
    },
  });
}

// --- the link panel -------------------------------------------------------------------

type Panel = { id: string; tooltip: Tooltip };

// The opener the panel's Open button uses: the one the editor's formatting extension was given.
const panelOpener = Facet.define<(url: string) => void, (url: string) => void>({
  combine: (openers) => openers[0] ?? (() => undefined),
});

function panelDom(view: EditorView, url: string): HTMLElement {
  const openUrl = view.state.facet(panelOpener);
  const words = texts().editor;
  const dom = document.createElement("div");
  dom.className = "link-panel";
  const field = document.createElement("input");
  field.type = "url";
  field.value = url;
  field.spellcheck = false;
  field.setAttribute("aria-label", words.linkAddress);
  const open = document.createElement("button");
  open.type = "button";
  open.textContent = words.linkOpen;
  const remove = document.createElement("button");
  remove.type = "button";
  remove.textContent = words.linkRemove;
  for (const button of [open, remove]) button.addEventListener("mousedown", (e) => e.preventDefault());

  field.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      const link = linkAt(view.state, view.state.selection.main.head);
      const address = encodeLinkAddress(field.value);
      if (link && address) {
        view.dispatch({ changes: { from: link.urlFrom, to: link.urlTo, insert: address }, userEvent: "input.format" });
      }
      view.focus();
    } else if (event.key === "Escape") {
      event.preventDefault();
      view.focus();
    }
  });
  open.addEventListener("click", () => {
    const target = linkUrlToOpen(field.value);
    if (target !== undefined) openUrl(target);
  });
  remove.addEventListener("click", () => {
    const link = linkAt(view.state, view.state.selection.main.head);
    if (link) {
      view.dispatch({
        // The brackets and the address go; the label and the cursor in it stay.
        changes: [
          { from: link.from, to: link.labelFrom },
          { from: link.labelTo, to: link.to },
        ],
        userEvent: "input.format",
      });
    }
    view.focus();
  });
  dom.append(field, open, remove);
  return dom;
}

function panelFor(state: EditorState, previous: Panel | null): Panel | null {
  const { selection } = state;
  if (selection.ranges.length > 1) return null;
  const main = selection.main;
  const link = linkAt(state, main.head);
  if (!link || main.from < link.from || main.to > link.to) return null;
  const id = `${link.from}:${link.url}`;
  if (previous?.id === id) return previous;
  return {
    id,
    tooltip: {
      pos: link.from,
      above: false,
      create: (view) => ({ dom: panelDom(view, link.url) }),
    },
  };
}

const panelField = StateField.define<Panel | null>({
  create: (state) => panelFor(state, null),
  update(panel, tr) {
    if (!tr.docChanged && !tr.selection) return panel;
    return panelFor(tr.state, panel);
  },
  provide: (field) => showTooltip.compute([field], (state) => state.field(field)?.tooltip ?? null),
});

/** The panel under the link that holds the cursor. */
export function linkPanel(openUrl: (url: string) => void): Extension {
  return [panelOpener.of(openUrl), panelField];
}

/**
 * Puts the keyboard into the address field of the panel that the editor shows, with the
 * address selected; false when no panel shows.
 */
export function focusLinkPanel(view: EditorView): boolean {
  const panel = view.state.field(panelField, false);
  const field = panel && getTooltip(view, panel.tooltip)?.dom.querySelector("input");
  if (!field) return false;
  field.focus();
  field.select();
  return true;
}

/**
 * Enter with the cursor (or a selection) in a link's address, as after the link command
 * selected "https://" and the user typed over it: the cursor goes after the link, which stays
 * whole, instead of a line break inside the address.
 */
export function confirmLinkAddress(view: EditorView): boolean {
  const { state } = view;
  if (state.selection.ranges.length > 1) return false;
  const main = state.selection.main;
  const link = linkAt(state, main.head);
  if (!link || main.from < link.urlFrom || main.to > link.urlTo) return false;
  view.dispatch({ selection: { anchor: link.to }, userEvent: "select", scrollIntoView: true });
  return true;
}

export const linkAddressEnter: Extension = Prec.highest(keymap.of([{ key: "Enter", run: confirmLinkAddress }]));
