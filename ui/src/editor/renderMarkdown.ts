/**
 * Notes Markdown as other applications take it from the clipboard: HTML that
 * mail and documents show formatted, and plain text without the marks.
 * Works on the parse tree alone; calculation lines keep their inline text as
 * written (an asterisk between numbers is a product, not emphasis).
 */
import type { SyntaxNode, Tree } from "@lezer/common";
import type { InlineContext, MarkdownParser } from "@lezer/markdown";
import { normalizeLinkUrl } from "./links";
import { colorOfTag, notesMarkdownParser, textColorHex } from "./markdownDialect";

export type RenderedMarkdown = { html: string; plain: string };

const noLine = () => false;

const STAR = 42;
const isDigit = (ch: number) => ch >= 48 && ch <= 57;

/** A run of asterisks with a digit on both sides is a product or a power: text, never emphasis. */
function parseProductStars(cx: InlineContext, next: number, pos: number): number {
  if (next !== STAR || pos <= cx.offset || !isDigit(cx.char(pos - 1))) return -1;
  let end = pos;
  while (end < cx.end && cx.char(end) === STAR) end++;
  return end < cx.end && isDigit(cx.char(end)) ? end : -1;
}

const clipboardParser: MarkdownParser = notesMarkdownParser.configure({
  parseInline: [{ name: "ProductStars", parse: parseProductStars, before: "Emphasis" }],
});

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
  "Comment",
  "ProcessingInstruction",
]);

const silentBlocks = new Set(["CommentBlock", "LinkReference", "ProcessingInstructionBlock"]);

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

/** The rest of a line from a column on; `pad` columns of a tab cut in two come first, as spaces. */
type Columns = { text: string; column: number; pad: number };

const TAB = 4;

/** Takes up to `count` columns of blanks off the start, tabs counted to the next tab stop. */
function skipBlanks(at: Columns, count: number): Columns {
  let { text, column, pad } = at;
  let left = Math.max(0, count);
  const fromPad = Math.min(pad, left);
  pad -= fromPad;
  left -= fromPad;
  column += fromPad;
  let i = 0;
  while (left > 0 && i < text.length) {
    if (text[i] === " ") {
      column++;
      left--;
    } else if (text[i] === "\t") {
      const width = TAB - (column % TAB);
      if (width > left) {
        pad = width - left;
        column += left;
        left = 0;
      } else {
        column += width;
        left -= width;
      }
    } else break;
    i++;
  }
  return { text: text.slice(i), column, pad };
}

/** How many columns the blanks at the start of the text take, starting at `column`. */
function columnsOfBlanks(text: string, column: number): number {
  let at = column;
  for (const ch of text) {
    if (ch === " ") at++;
    else if (ch === "\t") at += TAB - (at % TAB);
    else break;
  }
  return at - column;
}

const shown = (at: Columns) => " ".repeat(at.pad) + at.text;

const lineStartsOf = (text: string) => {
  const starts = [0];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
  return starts;
};

/**
 * A calculation line right under a list item or a quote is a line of its own in the note, while
 * CommonMark would read it as the item's or the quote's lazy continuation. For the HTML form such
 * lines get a line break of their own before them (`inserted`: where, in the new text).
 */
function separateCalcLines(
  text: string,
  tree: Tree,
  isCalcLine: (line: number) => boolean,
): { text: string; isCalcLine: (line: number) => boolean; inserted: number[] } | null {
  const starts = lineStartsOf(text);
  const lines = text.split("\n");
  const separated: number[] = [];
  let cutParagraph = -1;
  for (let k = 1; k < lines.length; k++) {
    if (!/^\S/.test(lines[k]) || lines[k - 1].trim() === "") continue;
    let node: SyntaxNode | null = tree.resolveInner(starts[k], 1);
    while (node && node.name !== "Paragraph") node = node.parent;
    const container = node?.parent?.name;
    if (!node || node.from >= starts[k] || (container !== "ListItem" && container !== "Blockquote")) continue;
    // The lines after a separated one continue its new paragraph.
    if (node.from === cutParagraph) continue;
    if (isCalcLine(k)) {
      separated.push(k);
      cutParagraph = node.from;
    }
  }
  if (separated.length === 0) return null;
  const original: number[] = [];
  const inserted: number[] = [];
  let out = "";
  lines.forEach((line, k) => {
    if (k > 0) out += "\n";
    if (separated.includes(k)) {
      inserted.push(out.length);
      out += "\n";
      original.push(-1);
    }
    original.push(k);
    out += line;
  });
  return { text: out, isCalcLine: (line) => original[line] >= 0 && isCalcLine(original[line]), inserted };
}

/**
 * Renders notes Markdown to HTML and plain text. `isCalcLine` answers, for a
 * 0-based line index, whether that line is a calculation line.
 */
export function renderMarkdown(text: string, isCalcLine: (line: number) => boolean = noLine): RenderedMarkdown {
  const known = new Map<number, boolean>();
  const calc = (line: number) => {
    let answer = known.get(line);
    if (answer === undefined) known.set(line, (answer = isCalcLine(line)));
    return answer;
  };
  const tree = clipboardParser.parse(text);
  const rendered = renderTree(text, tree, calc, []);
  const separate = separateCalcLines(text, tree, calc);
  if (!separate) return rendered;
  const html = renderTree(
    separate.text,
    clipboardParser.parse(separate.text),
    separate.isCalcLine,
    separate.inserted,
  ).html;
  return { html, plain: rendered.plain };
}

function renderTree(
  text: string,
  tree: Tree,
  isCalcLine: (line: number) => boolean,
  inserted: number[],
): RenderedMarkdown {
  const lineStarts = lineStartsOf(text);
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

  // ---- code blocks ----

  const lineEnd = (line: number) => (line + 1 < lineStarts.length ? lineStarts[line + 1] - 1 : text.length);
  const contentColumns = new Map<number, number>();

  /** The line from `line`'s start with the marks and indentation of the quotes and items around it taken off. */
  function insideContainers(line: number, containers: SyntaxNode[]): Columns {
    let at: Columns = { text: slice(lineStarts[line], lineEnd(line)), column: 0, pad: 0 };
    for (const container of containers) {
      if (container.name === "Blockquote") {
        const lead = /^ {0,3}>/.exec(at.pad === 0 ? at.text : "");
        if (lead)
          at = skipBlanks({ text: at.text.slice(lead[0].length), column: at.column + lead[0].length, pad: 0 }, 1);
      } else {
        const mark = container.getChild("ListMark");
        const content = itemContentColumn(container, containers);
        if (mark && lineOf(mark.from) === line) {
          const width = mark.to - mark.from;
          const lead = at.text.length - at.text.trimStart().length;
          at = { text: at.text.slice(lead + width), column: at.column + lead + width, pad: 0 };
        }
        at = skipBlanks(at, content - at.column);
      }
    }
    return at;
  }

  /** The column at which the list item's content starts. */
  function itemContentColumn(item: SyntaxNode, containers: SyntaxNode[]): number {
    const known = contentColumns.get(item.from);
    if (known !== undefined) return known;
    const mark = item.getChild("ListMark");
    let column = 0;
    if (mark) {
      const outer = containers.slice(0, containers.indexOf(item));
      const at = insideContainers(lineOf(mark.from), outer);
      const lead = at.text.length - at.text.trimStart().length;
      const afterMark = at.column + lead + (mark.to - mark.from);
      const rest = at.text.slice(lead + (mark.to - mark.from));
      const blanks = columnsOfBlanks(rest, afterMark);
      column = rest.trim() === "" || blanks >= 5 ? afterMark + 1 : afterMark + blanks;
    }
    contentColumns.set(item.from, column);
    return column;
  }

  /** A code block's text as CommonMark reads it: container marks, indentation and fences left out. */
  function codeText(node: SyntaxNode): string {
    const containers: SyntaxNode[] = [];
    for (let up = node.parent; up; up = up.parent)
      if (up.name === "Blockquote" || up.name === "ListItem") containers.unshift(up);
    const first = lineOf(node.from);
    let last = lineOf(node.to);
    // A block that runs to the end of the text ends with its last line break.
    if (last > first && lineStarts[last] === node.to) last--;
    const lines: string[] = [];
    if (node.name === "FencedCode") {
      const close = node.lastChild;
      if (close && close.name === "CodeMark" && lineOf(close.from) > first) last--;
      const open = insideContainers(first, containers);
      const indent = open.pad + columnsOfBlanks(open.text, open.column + open.pad);
      for (let line = first + 1; line <= last; line++)
        lines.push(shown(skipBlanks(insideContainers(line, containers), indent)));
      return lines.join("\n");
    }
    for (let line = first; line <= last; line++) lines.push(shown(skipBlanks(insideContainers(line, containers), 4)));
    while (lines.length > 0 && lines[lines.length - 1].trim() === "") lines.pop();
    return lines.join("\n");
  }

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
      // No target (a reference link, or brackets the parser took for one): the brackets stay as
      // text, the label is formatted.
      if (!url)
        return inlineRange(
          node.from,
          node.to,
          children(node).filter((child) => child.name !== "LinkMark" && child.name !== "LinkLabel"),
        );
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
        const breaks =
          slice(previousEnd, child.from).split("\n").length -
          1 -
          inserted.filter((at) => at >= previousEnd && at < child.from).length;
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
      case "CodeBlock":
        return `<pre><code>${escapeHtml(codeText(node))}</code></pre>`;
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
