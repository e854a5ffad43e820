/**
 * The note's Markdown shown as formatted text: markers, heading marks and link
 * addresses hidden (and stepped over as units), bullets and task boxes drawn,
 * formatted text given the classes the style sheet paints. There is no
 * reveal: hidden characters stay hidden wherever the cursor is, and the
 * editing rules around markers keep them well formed.
 */
import { HighlightStyle, syntaxHighlighting, syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { tags } from "@lezer/highlight";
import type { SyntaxNodeRef } from "@lezer/common";
import { evaluationField } from "./calcState";
import { coverageChanged, rangesToDecorate, type DocRange } from "./coveredRanges";
import { isCalculationLineAt, treeUpTo } from "./formatSpans";
import { linkUrlToOpen } from "./links";
import { colorOfTag } from "./markdownDialect";
import { continuationIndent, type LineGetter } from "./listText";

export const noteHighlightStyle = HighlightStyle.define([
  { tag: tags.heading1, class: "md-h1" },
  { tag: tags.heading2, class: "md-h2" },
  { tag: tags.heading3, class: "md-h3" },
  { tag: [tags.heading4, tags.heading5, tags.heading6], class: "md-h4" },
  { tag: tags.strong, class: "md-strong" },
  { tag: tags.emphasis, class: "md-em" },
  { tag: tags.strikethrough, class: "md-strike" },
  { tag: tags.monospace, class: "md-code" },
  { tag: tags.url, class: "md-url" },
  { tag: tags.quote, class: "md-quote" },
  { tag: [tags.processingInstruction, tags.contentSeparator], class: "md-mark" },
]);

export class BulletWidget extends WidgetType {
  eq() {
    return true;
  }

  toDOM() {
    const bullet = document.createElement("span");
    bullet.className = "md-bullet";
    bullet.textContent = "•";
    return bullet;
  }
}

export class TaskCheckboxWidget extends WidgetType {
  constructor(
    readonly checked: boolean,
    /** Position of the box's "[". */
    readonly at: number,
  ) {
    super();
  }

  // The position is left out: every box below an edit moves, and redrawing
  // them all on each keystroke would cost more than finding the box's place
  // when it is pressed.
  eq(other: TaskCheckboxWidget) {
    return other.checked === this.checked;
  }

  toDOM(view: EditorView) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.className = "md-task";
    box.checked = this.checked;
    box.addEventListener("mousedown", (event) => {
      event.preventDefault();
      const pos = view.posAtDOM(box) + 1;
      view.dispatch({ changes: { from: pos, to: pos + 1, insert: this.checked ? " " : "x" } });
    });
    return box;
  }

  ignoreEvent() {
    return true;
  }
}

const bullet = Decoration.replace({ widget: new BulletWidget() });
const hidden = Decoration.replace({});
const ruleLine = Decoration.line({ class: "md-rule" });
const doneLine = Decoration.line({ class: "md-task-done" });
const linkMark = Decoration.mark({ class: "md-link" });
const underlineMark = Decoration.mark({ class: "md-underline" });
const highlightMark = Decoration.mark({ class: "md-highlight" });
const colorMarks = new Map<string, Decoration>();

function colorMark(name: string): Decoration {
  let mark = colorMarks.get(name);
  if (!mark) colorMarks.set(name, (mark = Decoration.mark({ class: `md-color md-color-${name}` })));
  return mark;
}

const hiddenMarks = new Set([
  "EmphasisMark",
  "StrikethroughMark",
  "CodeMark",
  "UnderlineMark",
  "ColorMark",
  "HighlightMark",
]);

/** A link or image that points into the attachments folder; the attachment widgets show it. */
/**
 * A link or image drawn as a link: one whose address Ctrl-click can open. An ftp: or relative
 * address keeps its text plain, so that nothing looks clickable that does nothing.
 */
function opensAsLink(state: EditorState, node: SyntaxNodeRef): boolean {
  const url = node.node.getChild("URL");
  return !!url && node.to > node.from && linkUrlToOpen(state.sliceDoc(url.from, url.to)) !== undefined;
}

export function isAttachmentLink(state: EditorState, node: SyntaxNodeRef): boolean {
  return state.sliceDoc(node.from, node.to).includes("(.files/");
}

// Nodes with nothing inside them to decorate (their HTML is parsed in nested
// trees that the walk would otherwise enter); a table is drawn as a grid.
const opaqueNodes = new Set([
  "Comment",
  "CommentBlock",
  "HTMLTag",
  "HTMLBlock",
  "CodeText",
  "Entity",
  "Escape",
  "Table",
]);

export type PreviewSets = { hidden: DecorationSet; marks: DecorationSet };

/**
 * The hidden ranges and widgets (one set) and the marks and line classes
 * (another) for the given ranges of the document.
 */
export function previewDecorations(state: EditorState, ranges: readonly { from: number; to: number }[]): PreviewSets {
  const hide: Range<Decoration>[] = [];
  const marks: Range<Decoration>[] = [];
  const { doc } = state;
  const calcByLine = new Map<number, boolean>();
  const isCalc = (pos: number) => {
    const n = doc.lineAt(pos).number;
    let calc = calcByLine.get(n);
    if (calc === undefined) calcByLine.set(n, (calc = isCalculationLineAt(state, pos)));
    return calc;
  };
  const tree = treeUpTo(state, ranges.length ? ranges[ranges.length - 1].to : 0);
  const lineText: LineGetter = (index) => doc.line(index + 1).text;
  for (const { from, to } of ranges) {
    // A list item's continuation lines show their text under the item's, without the indentation.
    for (let n = doc.lineAt(from).number, last = doc.lineAt(to).number; n <= last; n++) {
      const indent = continuationIndent(lineText, n - 1);
      if (indent) {
        const start = doc.line(n).from;
        hide.push(hidden.range(start, start + indent));
      }
    }
    tree.iterate({
      from,
      to,
      enter(node) {
        if (opaqueNodes.has(node.name)) return false;
        switch (node.name) {
          case "ListMark": {
            const item = node.node.parent;
            if (item?.getChild("Task")) {
              hide.push(hidden.range(node.from, Math.min(node.to + 1, doc.lineAt(node.from).to)));
            } else if (item?.parent?.name === "BulletList") {
              hide.push(bullet.range(node.from, node.to));
            }
            return false;
          }
          case "TaskMarker": {
            const checked = /x/i.test(state.sliceDoc(node.from, node.to));
            hide.push(
              Decoration.replace({ widget: new TaskCheckboxWidget(checked, node.from) }).range(node.from, node.to),
            );
            if (checked) marks.push(doneLine.range(doc.lineAt(node.from).from));
            return false;
          }
          case "HorizontalRule":
            hide.push(hidden.range(node.from, node.to));
            marks.push(ruleLine.range(doc.lineAt(node.from).from));
            return false;
          case "Link":
          case "Image":
            if (isAttachmentLink(state, node)) return false;
            if (opensAsLink(state, node)) marks.push(linkMark.range(node.from, node.to));
            return;
        }
        if (isCalc(node.from)) return;
        switch (node.name) {
          case "Underline":
            marks.push(underlineMark.range(node.from, node.to));
            return;
          case "Highlight":
            marks.push(highlightMark.range(node.from, node.to));
            return;
          case "TextColor": {
            const open = node.node.firstChild;
            const color = open && colorOfTag(state.sliceDoc(open.from, open.to));
            if (color) marks.push(colorMark(color).range(node.from, node.to));
            return;
          }
          case "HeaderMark": {
            const end =
              node.to < doc.lineAt(node.from).to && state.sliceDoc(node.to, node.to + 1) === " "
                ? node.to + 1
                : node.to;
            if (end > node.from) hide.push(hidden.range(node.from, end));
            return;
          }
          case "LinkMark": {
            const parent = node.node.parent;
            if (parent?.getChild("URL") && node.to > node.from) hide.push(hidden.range(node.from, node.to));
            return;
          }
          case "URL":
            if (node.node.parent?.name === "Link" && node.to > node.from) hide.push(hidden.range(node.from, node.to));
            return;
        }
        if (hiddenMarks.has(node.name) && node.to > node.from) hide.push(hidden.range(node.from, node.to));
      },
    });
  }
  return { hidden: Decoration.set(hide, true), marks: Decoration.set(marks, true) };
}

class Preview {
  sets: PreviewSets;
  /** The ranges the sets were built for. */
  covered: DocRange[];

  constructor(view: EditorView) {
    this.covered = rangesToDecorate(view);
    this.sets = previewDecorations(view.state, this.covered);
  }

  update(update: ViewUpdate) {
    if (
      update.docChanged ||
      coverageChanged(update, this.covered) ||
      update.startState.field(evaluationField, false) !== update.state.field(evaluationField, false) ||
      syntaxTree(update.startState) !== syntaxTree(update.state)
    ) {
      this.covered = rangesToDecorate(update.view);
      this.sets = previewDecorations(update.state, this.covered);
    }
  }
}

export const livePreview = ViewPlugin.fromClass(Preview, {
  provide: (plugin) => [
    EditorView.decorations.of((view) => view.plugin(plugin)?.sets.hidden ?? Decoration.none),
    EditorView.atomicRanges.of((view) => view.plugin(plugin)?.sets.hidden ?? Decoration.none),
    EditorView.decorations.of((view) => view.plugin(plugin)?.sets.marks ?? Decoration.none),
  ],
});

export function previewExtension(): Extension {
  return [syntaxHighlighting(noteHighlightStyle), livePreview];
}
