/**
 * Block drag: a handle at the left of the hovered line moves its whole block
 * (see blockMove.ts) to the place where it is dropped, shown by a drop line.
 * Only for pointers that can hover, and never in the phone layout.
 */
import type { Text } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import { texts } from "../model/settings";
import type { TableBlock } from "../tables";
import { blockExtent, moveBlockText, type Block } from "./blockMove";
import { evaluationField } from "./calcState";

/** Half the handle's height (it is 20 px high in the style sheet). */
const HANDLE_HALF_HEIGHT = 10;
/** The handle's distance from the text area's left edge. */
const HANDLE_INSET = 2;
/** The drop line keeps this far from both edges of the text area. */
const DROP_INSET = 16;

type PointedLine = { index: number; lowerHalf: boolean };

function canDragBlocks(view: EditorView): boolean {
  const doc = view.dom.ownerDocument;
  const win = doc.defaultView;
  if (!win?.matchMedia?.("(hover: hover)").matches) return false;
  return !doc.documentElement.classList.contains("phone");
}

function tablesOf(view: EditorView): readonly TableBlock[] {
  return view.state.field(evaluationField, false)?.tables ?? [];
}

function documentLines(doc: Text): string[] {
  const lines: string[] = [];
  for (const line of doc.iterLines()) lines.push(line);
  return lines;
}

/**
 * The line under a pointer height, taken at the middle of the text area: the
 * first line of CodeMirror's line block there (a wrapped line, or a table
 * shown as a grid, is one block), and whether the pointer is in its lower half.
 */
function lineUnder(view: EditorView, y: number): PointedLine {
  const content = view.contentDOM.getBoundingClientRect();
  const pos = view.posAtCoords({ x: content.left + content.width / 2, y }, false);
  const block = view.lineBlockAt(pos);
  const middle = view.documentTop + (block.top + block.bottom) / 2;
  return { index: view.state.doc.lineAt(block.from).number - 1, lowerHalf: y > middle };
}

class BlockDragView {
  private readonly handle: HTMLButtonElement;
  private readonly dropLine: HTMLDivElement;
  private hovered: Block | null = null;
  private dragged: Block | null = null;
  private target: number | null = null;
  private stopDrag: (() => void) | null = null;
  // The lines of the document last hovered, so pointer moves over a long
  // note do not split it again each time.
  private lines: { doc: Text; lines: string[] } | null = null;

  constructor(private readonly view: EditorView) {
    const doc = view.dom.ownerDocument;
    this.handle = doc.createElement("button");
    this.handle.type = "button";
    this.handle.className = "cm-block-handle";
    this.handle.textContent = "\u22ee\u22ee";
    this.handle.tabIndex = -1;
    this.dropLine = doc.createElement("div");
    this.dropLine.className = "cm-block-drop";
    this.hide(this.handle);
    this.hide(this.dropLine);
    view.dom.append(this.handle, this.dropLine);

    view.dom.addEventListener("mousemove", this.onHover);
    view.dom.addEventListener("mouseleave", this.onLeave);
    this.handle.addEventListener("mousedown", this.onGrab);
  }

  update(update: ViewUpdate) {
    if (!update.docChanged) return;
    // The block's lines were counted at the grab; after a change from
    // elsewhere (disk, another window, sync) they may be other lines, so the
    // drag ends without a move. The drop's own change comes after the drag ended.
    if (this.dragged) this.endDrag();
    this.hovered = null;
    this.hide(this.handle);
  }

  destroy() {
    this.endDrag();
    this.view.dom.removeEventListener("mousemove", this.onHover);
    this.view.dom.removeEventListener("mouseleave", this.onLeave);
    this.handle.remove();
    this.dropLine.remove();
  }

  private hide(element: HTMLElement) {
    element.style.display = "none";
  }

  private show(element: HTMLElement) {
    element.style.display = "";
  }

  private readonly onHover = (event: MouseEvent) => {
    if (this.dragged || event.target === this.handle) return;
    const { view } = this;
    const { index } = lineUnder(view, event.clientY);
    if (this.lines?.doc !== view.state.doc) this.lines = { doc: view.state.doc, lines: documentLines(view.state.doc) };
    const { lines } = this.lines;
    if (lines[index].trim() === "") {
      this.hovered = null;
      this.hide(this.handle);
      return;
    }
    this.hovered = blockExtent(lines, index, tablesOf(view));
    this.placeHandle(this.hovered);
  };

  private placeHandle(block: Block) {
    const { view, handle } = this;
    const editor = view.dom.getBoundingClientRect();
    const content = view.contentDOM.getBoundingClientRect();
    const start = view.state.doc.line(block.from + 1).from;
    const coords = view.coordsAtPos(start);
    const top = coords
      ? (coords.top + coords.bottom) / 2 - editor.top - HANDLE_HALF_HEIGHT
      : view.documentTop + view.lineBlockAt(start).top - editor.top + HANDLE_INSET;
    handle.style.top = `${top}px`;
    handle.style.left = `${content.left - editor.left + HANDLE_INSET}px`;
    // Read at each showing, so the label follows the interface language.
    const label = texts().editor.dragBlock;
    handle.title = label;
    handle.setAttribute("aria-label", label);
    this.show(handle);
  }

  private readonly onLeave = (event: MouseEvent) => {
    if (this.dragged || event.relatedTarget === this.handle) return;
    this.hovered = null;
    this.hide(this.handle);
  };

  private readonly onGrab = (event: MouseEvent) => {
    if (event.button !== 0 || !this.hovered) return;
    event.preventDefault();
    this.dragged = this.hovered;
    this.target = null;
    const doc = this.view.dom.ownerDocument;
    const win = doc.defaultView ?? window;
    doc.body.classList.add("is-dragging-block");
    win.addEventListener("mousemove", this.onDrag);
    win.addEventListener("mouseup", this.onDrop);
    this.stopDrag = () => {
      win.removeEventListener("mousemove", this.onDrag);
      win.removeEventListener("mouseup", this.onDrop);
      doc.body.classList.remove("is-dragging-block");
    };
  };

  private readonly onDrag = (event: MouseEvent) => {
    const dragged = this.dragged;
    if (!dragged) return;
    const { view } = this;
    const { index, lowerHalf } = lineUnder(view, event.clientY);
    // A block is never dropped inside a table: a table's lines count as one.
    const table = tablesOf(view).find((t) => t.fromLine <= index && index <= t.toLine);
    const target = table ? (lowerHalf ? table.toLine + 1 : table.fromLine) : lowerHalf ? index + 1 : index;
    if (dragged.from <= target && target <= dragged.to + 1) {
      this.target = null;
      this.hide(this.dropLine);
      return;
    }
    this.target = target;
    this.placeDropLine(target);
  };

  private placeDropLine(target: number) {
    const { view, dropLine } = this;
    const editor = view.dom.getBoundingClientRect();
    const content = view.contentDOM.getBoundingClientRect();
    const { doc } = view.state;
    const top =
      target < doc.lines ? view.lineBlockAt(doc.line(target + 1).from).top : view.lineBlockAt(doc.length).bottom;
    dropLine.style.top = `${view.documentTop + top - editor.top - 1}px`;
    dropLine.style.left = `${content.left - editor.left + DROP_INSET}px`;
    dropLine.style.width = `${Math.max(0, content.width - 2 * DROP_INSET)}px`;
    this.show(dropLine);
  }

  private readonly onDrop = () => {
    const dragged = this.dragged;
    const target = this.target;
    this.endDrag();
    if (!dragged || target === null) return;
    const changes = moveBlockText(this.view.state.doc.toString(), dragged, target);
    if (!changes) return;
    this.view.dispatch({ changes, userEvent: "move.drop" });
    this.view.focus();
  };

  private endDrag() {
    this.dragged = null;
    this.target = null;
    this.hide(this.dropLine);
    this.stopDrag?.();
    this.stopDrag = null;
  }
}

/** The block handle and drop line; does nothing where the pointer cannot hover or in the phone layout. */
export const blockDrag = ViewPlugin.define((view) => (canDragBlocks(view) ? new BlockDragView(view) : {}));
