/**
 * Notes Markdown as other applications take it from the clipboard: HTML that
 * mail and documents show formatted, and plain text without the marks.
 * Works on the parse tree alone; calculation lines keep their inline text as
 * written (an asterisk between numbers is a product, not emphasis).
 */
import type { SyntaxNode } from "@lezer/common";
import { normalizeLinkUrl } from "./links";
import { colorOfTag, notesMarkdownParser, textColorHex } from "./markdownDialect";

export type RenderedMarkdown = { html: string; plain: string };

const noLine = () => false;

/** Escapes text for HTML: &, <, > and the double quote (apostrophes stay). */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (ch) => (ch === "&" ? "&amp;" : ch === "<" ? "&lt;" : ch === ">" ? "&gt;" : "&quot;"));
}

/** Escaped text whose line breaks, with the blanks around them, become `<br>`. */
function escapeLines(text: string): string {
  return escapeHtml(text).replace(/[ \t]*\r?\n[ \t]*/g, "<br>");
}

const inlineTags: Record<string, string> = {
  Emphasis: "em",
  StrongEmphasis: "strong",
  Strikethrough: "s",
  InlineCode: "code",
  Underline: "u",
  Highlight: "mark",
};

const silentInline = new Set([
  "EmphasisMark",
  "StrikethroughMark",
  "UnderlineMark",
  "ColorMark",
  "HighlightMark",
  "CodeMark",
  "LinkMark",
  "HeaderMark",
  "QuoteMark",
  "ListMark",
  "LinkTitle",
  "LinkLabel",
  "TableDelimiter",
  "HTMLTag",
  "Comment",
  "ProcessingInstruction",
]);

const silentBlocks = new Set(["HTMLBlock", "CommentBlock", "LinkReference", "ProcessingInstructionBlock"]);

const walkedInPlain = new Set([
  "Document",
  "Paragraph",
  "BulletList",
  "OrderedList",
  "ListItem",
  "Task",
  "Blockquote",
  "ATXHeading1",
  "ATXHeading2",
  "ATXHeading3",
  "ATXHeading4",
  "ATXHeading5",
  "ATXHeading6",
]);

const removedMarks = new Set(["EmphasisMark", "StrikethroughMark", "UnderlineMark", "ColorMark", "HighlightMark"]);

function children(node: SyntaxNode): SyntaxNode[] {
  const list: SyntaxNode[] = [];
  for (let child = node.firstChild; child; child = child.nextSibling) list.push(child);
  return list;
}

const isChecked = (marker: string) => /x/i.test(marker);
const taskGlyph = (marker: string) => (isChecked(marker) ? "☑" : "☐");
const headingLevel = (name: string) => /^ATXHeading([1-6])$/.exec(name)?.[1];

/**
 * Renders notes Markdown to HTML and plain text. `isCalcLine` answers, for a
 * 0-based line index, whether that line is a calculation line.
 */
export function renderMarkdown(text: string, isCalcLine: (line: number) => boolean = noLine): RenderedMarkdown {
  const tree = notesMarkdownParser.parse(text);
  const lineStarts = [0];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) lineStarts.push(i + 1);
  const lineOf = (pos: number) => {
    let lo = 0;
    let hi = lineStarts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (lineStarts[mid] <= pos) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  const calcCache = new Map<number, boolean>();
  const onCalcLine = (node: SyntaxNode) => {
    const line = lineOf(node.from);
    let calc = calcCache.get(line);
    if (calc === undefined) calcCache.set(line, (calc = isCalcLine(line)));
    return calc;
  };
  const slice = (from: number, to: number) => text.slice(from, to);

  // ---- HTML ----

  /** Inline content of the stretch from..to: escaped text between the given nodes, each rendered. */
  function inlineRange(from: number, to: number, nodes: SyntaxNode[]): string {
    let out = "";
    let pos = from;
    // The blanks after a quote's continuation mark belong to the mark, not the text.
    let afterQuoteMark = false;
    const gap = (end: number) => {
      const between = slice(pos, end);
      return escapeLines(afterQuoteMark ? between.replace(/^[ \t]+/, "") : between);
    };
    for (const child of nodes) {
      if (child.from < from || child.to > to) continue;
      if (child.from > pos) out += gap(child.from);
      out += inlineNode(child);
      afterQuoteMark = child.name === "QuoteMark";
      pos = Math.max(pos, child.to);
    }
    if (to > pos) out += gap(to);
    return out;
  }

  const inline = (node: SyntaxNode) => inlineRange(node.from, node.to, children(node));

  function inlineNode(node: SyntaxNode): string {
    const name = node.name;
    if (name === "TaskMarker") return taskGlyph(slice(node.from, node.to));
    if (onCalcLine(node)) return escapeLines(slice(node.from, node.to));
    const tag = inlineTags[name];
    if (tag) return `<${tag}>${inline(node)}</${tag}>`;
    if (name === "TextColor") {
      const open = node.firstChild;
      const color = open ? colorOfTag(slice(open.from, open.to)) : undefined;
      const content = inline(node);
      return color ? `<span style="color:${textColorHex[color]}">${content}</span>` : content;
    }
    if (name === "Link" || name === "Image") {
      const url = node.getChild("URL");
      if (!url) return escapeLines(slice(node.from, node.to));
      const marks = node.getChildren("LinkMark");
      const labelFrom = marks[0]?.to ?? node.from;
      const labelTo = marks[1]?.from ?? labelFrom;
      const label = inlineRange(labelFrom, labelTo, children(node));
      const href = normalizeLinkUrl(slice(url.from, url.to));
      return href === undefined ? label : `<a href="${escapeHtml(href)}">${label}</a>`;
    }
    if (name === "Autolink" || name === "URL") {
      const shown = slice(node.from, node.to).replace(/^<|>$/g, "");
      const href = normalizeLinkUrl(shown);
      return href === undefined ? escapeHtml(shown) : `<a href="${escapeHtml(href)}">${escapeHtml(shown)}</a>`;
    }
    if (name === "Escape") return escapeHtml(slice(node.from + 1, node.to));
    if (name === "Entity") return slice(node.from, node.to);
    if (name === "HardBreak") return "<br>";
    if (silentInline.has(name)) return "";
    return inline(node);
  }

  function blockSequence(node: SyntaxNode): string {
    let out = "";
    let previousEnd = -1;
    for (const child of children(node)) {
      if (child.name.endsWith("Mark")) continue;
      if (previousEnd >= 0) {
        const breaks = slice(previousEnd, child.from).split("\n").length - 1;
        out += "<div><br></div>".repeat(Math.max(0, breaks - 1));
      }
      out += block(child);
      previousEnd = child.to;
    }
    return out;
  }

  function listItem(item: SyntaxNode): string {
    let out = "";
    let started = false;
    for (const child of children(item)) {
      // The list mark, and the quote marks of a quote around the list on the item's later lines.
      if (child.name.endsWith("Mark")) continue;
      if (child.name === "Paragraph" || child.name === "Task") {
        if (started) out += "<br>";
        if (child.name === "Task") {
          const marker = child.getChild("TaskMarker");
          if (marker) {
            const rest = inlineRange(marker.to, child.to, children(child)).replace(/^(?:\s|&nbsp;)+/, "");
            out += `${taskGlyph(slice(marker.from, marker.to))} ${rest}`;
          } else out += inline(child);
        } else out += inline(child);
      } else out += block(child);
      started = true;
    }
    return `<li>${out}</li>`;
  }

  const cells = (row: SyntaxNode, tag: string) =>
    children(row)
      .filter((cell) => cell.name === "TableCell")
      .map((cell) => `<${tag}>${inline(cell).trim()}</${tag}>`)
      .join("");

  function block(node: SyntaxNode): string {
    const name = node.name;
    const level = headingLevel(name);
    if (level) return `<h${level} style="margin:0">${inline(node).trim()}</h${level}>`;
    switch (name) {
      case "Document":
        return blockSequence(node);
      case "Paragraph":
        return `<div>${inline(node)}</div>`;
      case "BulletList": {
        const items = node.getChildren("ListItem");
        const tasks = items.length > 0 && items.every((item) => item.getChild("Task") !== null);
        return `<ul${tasks ? ' style="list-style-type:none"' : ""}>${items.map(listItem).join("")}</ul>`;
      }
      case "OrderedList": {
        const items = node.getChildren("ListItem");
        const mark = items[0]?.getChild("ListMark");
        const start = mark ? parseInt(slice(mark.from, mark.to), 10) : 1;
        const startAttr = Number.isFinite(start) && start !== 1 ? ` start="${start}"` : "";
        return `<ol${startAttr}>${items.map(listItem).join("")}</ol>`;
      }
      case "Blockquote":
        return `<blockquote>${blockSequence(node)}</blockquote>`;
      case "FencedCode":
        return `<pre><code>${escapeHtml(
          node
            .getChildren("CodeText")
            .map((code) => slice(code.from, code.to))
            .join("\n"),
        )}</code></pre>`;
      case "CodeBlock": {
        // The node starts past its first line's four spaces; the lines after it start at the margin.
        const [first, ...rest] = slice(node.from, node.to).split("\n");
        const code = [first, ...rest.map((line) => line.replace(/^ {4}/, ""))].join("\n");
        return `<pre><code>${escapeHtml(code)}</code></pre>`;
      }
      case "HorizontalRule":
        return "<hr>";
      case "Table":
        return `<table>${children(node)
          .map((row) =>
            row.name === "TableHeader"
              ? `<tr>${cells(row, "th")}</tr>`
              : row.name === "TableRow"
                ? `<tr>${cells(row, "td")}</tr>`
                : "",
          )
          .join("")}</table>`;
      default:
        return silentBlocks.has(name) ? "" : `<div>${inline(node)}</div>`;
    }
  }

  // ---- plain text ----

  type Edit = { from: number; to: number; insert: string };
  const edits: Edit[] = [];
  const remove = (from: number, to: number): void => {
    edits.push({ from, to, insert: "" });
  };
  const replace = (from: number, to: number, insert: string): void => {
    edits.push({ from, to, insert });
  };

  function plainNode(node: SyntaxNode): void {
    const name = node.name;
    const parent = node.parent;
    if (name === "ListMark") {
      const task = parent?.getChild("Task");
      if (task) remove(node.from, task.from);
      else if (/^[-*+]$/.test(slice(node.from, node.to))) replace(node.from, node.to, "•");
      return;
    }
    if (name === "TaskMarker") return replace(node.from, node.to, taskGlyph(slice(node.from, node.to)));
    if (name === "Comment" || name === "CommentBlock") return remove(node.from, node.to);
    if (walkedInPlain.has(name)) return plainChildren(node);
    if (name === "FencedCode" || name === "CodeBlock" || name === "Table" || onCalcLine(node)) return;
    if (name === "HeaderMark") {
      if (parent && headingLevel(parent.name) && parent.from === node.from) {
        remove(node.from, slice(node.to, node.to + 1) === " " ? node.to + 1 : node.to);
      }
      return;
    }
    if (removedMarks.has(name)) return remove(node.from, node.to);
    if (name === "CodeMark") {
      if (parent?.name === "InlineCode") remove(node.from, node.to);
      return;
    }
    if (name === "Escape") return remove(node.from, node.from + 1);
    if (name === "Autolink") return replace(node.from, node.to, slice(node.from, node.to).replace(/^<|>$/g, ""));
    if ((name === "Link" || name === "Image") && node.getChild("URL")) {
      const url = node.getChild("URL")!;
      const marks = node.getChildren("LinkMark");
      const open = marks[0];
      const close = marks[1];
      if (!open || !close) return;
      const target = slice(url.from, url.to).replace(/^<|>$/g, "");
      const label = slice(open.to, close.from).trim();
      remove(open.from, open.to);
      for (const child of children(node)) if (child.from >= open.to && child.to <= close.from) plainNode(child);
      replace(close.from, node.to, label === target ? "" : ` (${target})`);
      return;
    }
    plainChildren(node);
  }

  function plainChildren(node: SyntaxNode): void {
    for (const child of children(node)) plainNode(child);
  }

  plainNode(tree.topNode);
  edits.sort((a, b) => a.from - b.from || a.to - b.to);
  let plain = "";
  let pos = 0;
  for (const edit of edits) {
    if (edit.from < pos) continue;
    plain += slice(pos, edit.from) + edit.insert;
    pos = edit.to;
  }
  plain += slice(pos, text.length);

  return { html: block(tree.topNode), plain };
}

/** The plain form alone, with every line a calculation line or none. */
export function markdownToPlain(text: string, calculation = false): string {
  return renderMarkdown(text, () => calculation).plain;
}
