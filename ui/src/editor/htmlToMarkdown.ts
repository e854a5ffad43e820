/**
 * HTML from another application's clipboard (word processors, online
 * documents, web pages, mail) turned into notes Markdown. The HTML is parsed
 * into an inert document only, never into the live page: nothing in it runs
 * or loads, and only the structure converted here survives.
 */
import { encodeLinkAddress, normalizeLinkUrl } from "./links";
import {
  colorMarkers,
  highlightMarkers,
  textColorHex,
  textColors,
  underlineMarkers,
  type TextColorName,
} from "./markdownDialect";

export type InlineStyle = {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strike: boolean;
  highlight: boolean;
  code: boolean;
  color: TextColorName | null;
  href: string | null;
  pre: boolean;
  monospace: boolean;
  /** Inside an element with an href, whether or not its target is kept: the link's colour is not the text's. */
  link: boolean;
};

export type TextRun = InlineStyle & { text: string };

export type LinePrefix = { first: string; rest: string; used: boolean; list: boolean };

export type Hsl = { h: number; s: number; l: number };

const initialStyle: InlineStyle = Object.freeze({
  bold: false,
  italic: false,
  underline: false,
  strike: false,
  highlight: false,
  code: false,
  color: null,
  href: null,
  pre: false,
  monospace: false,
  link: false,
});

/** CSS colour names understood: value, text colour, and whether as a background they mean highlight. */
export const cssNamedColors: Readonly<Record<string, { hex: string; text: TextColorName | null; highlight: boolean }>> =
  Object.freeze({
    black: { hex: "#000000", text: null, highlight: false },
    white: { hex: "#ffffff", text: null, highlight: false },
    gray: { hex: "#808080", text: "gray", highlight: false },
    grey: { hex: "#808080", text: "gray", highlight: false },
    silver: { hex: "#c0c0c0", text: null, highlight: false },
    red: { hex: "#ff0000", text: "red", highlight: false },
    maroon: { hex: "#800000", text: "red", highlight: false },
    orange: { hex: "#ffa500", text: "orange", highlight: false },
    yellow: { hex: "#ffff00", text: "yellow", highlight: true },
    gold: { hex: "#ffd700", text: "yellow", highlight: true },
    green: { hex: "#008000", text: "green", highlight: false },
    lime: { hex: "#00ff00", text: "green", highlight: true },
    teal: { hex: "#008080", text: "blue", highlight: false },
    blue: { hex: "#0000ff", text: "blue", highlight: false },
    navy: { hex: "#000080", text: "blue", highlight: false },
    purple: { hex: "#800080", text: "purple", highlight: false },
    violet: { hex: "#ee82ee", text: "purple", highlight: false },
    magenta: { hex: "#ff00ff", text: "purple", highlight: false },
    fuchsia: { hex: "#ff00ff", text: "purple", highlight: false },
    pink: { hex: "#ffc0cb", text: "red", highlight: false },
    brown: { hex: "#a52a2a", text: "red", highlight: false },
  });

const UNRECOGNISED = "unrecognised" as const;

function cleanColorValue(value: string): string {
  return value
    .trim()
    .toLowerCase()
    .replace(/\s*!important$/, "");
}

function componentsOf(value: string): [number, number, number] | null {
  let text = cleanColorValue(value);
  const named = cssNamedColors[text];
  if (named) text = named.hex;
  let m = /^#([0-9a-f]{3})$/.exec(text);
  if (m) return [...m[1]].map((d) => parseInt(d + d, 16)) as [number, number, number];
  m = /^#([0-9a-f]{6})$/.exec(text);
  if (m) return [0, 2, 4].map((i) => parseInt(m![1].slice(i, i + 2), 16)) as [number, number, number];
  const num = "([+-]?(?:\\d+\\.?\\d*|\\.\\d+))";
  const fn = new RegExp(
    `^rgba?\\(\\s*${num}(?:\\s*,\\s*|\\s+)${num}(?:\\s*,\\s*|\\s+)${num}(?:(?:\\s*,\\s*|\\s*/\\s*|\\s+)${num}(%)?)?\\s*\\)$`,
  );
  m = fn.exec(text);
  if (!m) return null;
  if (m[4] !== undefined) {
    const alpha = Number(m[4]) / (m[5] ? 100 : 1);
    if (alpha < 0.3) return null;
  }
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

/** Hue (degrees), saturation and lightness of a CSS colour, or null. */
export function parseCssColor(value: string): Hsl | null {
  const rgb = componentsOf(value);
  if (!rgb) return null;
  const [r, g, b] = rgb.map((c) => Math.min(255, Math.max(0, c)) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return { h: 0, s: 0, l };
  const s = d / (1 - Math.abs(2 * l - 1));
  const k = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return { h: (60 * k + 360) % 360, s, l };
}

/** The palette colour a CSS colour comes closest to, null for no colour, or "unrecognised". */
export function mapCssColor(value: string): TextColorName | null | typeof UNRECOGNISED {
  const cleaned = cleanColorValue(value);
  for (const name of textColors) if (textColorHex[name] === cleaned) return name;
  const hsl = parseCssColor(value);
  if (!hsl) return UNRECOGNISED;
  const { h, s, l } = hsl;
  if (s < 0.2) return l >= 0.35 && l <= 0.75 ? "gray" : null;
  if (l < 0.12 || l > 0.92) return null;
  if (h < 15 || h >= 335) return "red";
  if (h < 40) return "orange";
  if (h < 65) return "yellow";
  if (h < 170) return "green";
  if (h < 255) return "blue";
  return "purple";
}

/** A saturated, light yellow to green background: a highlighter. */
export function isHighlightBackground(value: string): boolean {
  const hsl = parseCssColor(value);
  return hsl !== null && hsl.s > 0.5 && hsl.l > 0.45 && hsl.h >= 40 && hsl.h < 160;
}

type Declaration = { name: string; value: string };

function declarations(style: string): Declaration[] {
  return style
    .split(";")
    .map((part) => {
      const colon = part.indexOf(":");
      return colon < 0
        ? null
        : { name: part.slice(0, colon).trim().toLowerCase(), value: part.slice(colon + 1).trim() };
    })
    .filter((d): d is Declaration => d !== null);
}

const zero = /^0(?:\.0*)?(?:[a-z]+|%)?$/i;

/** Whether a style gives the element no top and bottom margin. */
export function hasZeroMargins(style: string): boolean {
  const decls = declarations(style);
  const margin = decls.find((d) => d.name === "margin");
  if (margin) {
    const values = margin.value.replace(/\s*!important$/i, "").split(/\s+/);
    return zero.test(values[0] ?? "") && zero.test(values.length >= 3 ? values[2] : values[0]);
  }
  const top = decls.find((d) => d.name === "margin-top");
  const bottom = decls.find((d) => d.name === "margin-bottom");
  return top !== undefined && bottom !== undefined && zero.test(top.value) && zero.test(bottom.value);
}

/** The style an element hands down to its content. */
export function inlineStyleOf(element: Element, tag: string, style: string, parent: InlineStyle): InlineStyle {
  const next: InlineStyle = { ...parent };
  if (tag === "B" || tag === "STRONG") next.bold = true;
  if (tag === "I" || tag === "EM" || tag === "CITE") next.italic = true;
  if (tag === "S" || tag === "STRIKE" || tag === "DEL") next.strike = true;
  if (tag === "U" || tag === "INS") next.underline = true;
  if (tag === "MARK") next.highlight = true;
  if (tag === "PRE" || tag === "CODE" || /font-family\s*:[^;]*(mono|menlo|monaco|consolas|courier)/i.test(style))
    next.monospace = true;
  if (tag === "FONT" && element.hasAttribute("color") && !next.monospace) {
    const color = mapCssColor(element.getAttribute("color") ?? "");
    next.color = color === UNRECOGNISED ? null : color;
  }
  if ((tag === "CODE" || tag === "KBD" || tag === "SAMP" || tag === "TT") && !parent.pre) next.code = true;
  if (tag === "PRE") next.pre = true;
  if (tag === "A" && element.hasAttribute("href")) {
    next.href = normalizeLinkUrl((element.getAttribute("href") ?? "").trim()) ?? parent.href;
    next.link = true;
  }
  const decls = declarations(style);
  const weight = decls.find((d) => d.name === "font-weight");
  if (weight) next.bold = /^(bold|bolder|600|700|800|900)$/i.test(weight.value);
  const fontStyle = decls.find((d) => d.name === "font-style");
  if (fontStyle) next.italic = /^(italic|oblique)$/i.test(fontStyle.value);
  for (const d of decls) {
    if (!d.name.startsWith("text-decoration")) continue;
    if (/line-through/i.test(d.value)) next.strike = true;
    if (/underline/i.test(d.value) && tag !== "A") next.underline = true;
  }
  const color = decls.find((d) => d.name === "color");
  if (color && !next.monospace) {
    const mapped = mapCssColor(color.value);
    if (mapped !== UNRECOGNISED) next.color = mapped;
  }
  const background = decls.find((d) => d.name === "background" || d.name === "background-color");
  if (background && isHighlightBackground(background.value)) next.highlight = true;
  if (next.href !== null || next.link || next.monospace) next.color = null;
  if (decls.some((d) => d.name === "white-space" && /^pre/i.test(d.value))) next.pre = true;
  return next;
}

const nonSpace = (text: string) => text.replace(/\s/g, "").length;

/** Whether at least 90 % of the body's visible characters lie in tables. */
export function isMostlyTable(body: Element): boolean {
  const total = nonSpace(body.textContent ?? "");
  if (total === 0) return false;
  let inTables = 0;
  for (const table of body.querySelectorAll("table")) {
    if (table.parentElement?.closest("table")) continue;
    inTables += nonSpace(table.textContent ?? "");
  }
  return inTables >= 0.9 * total;
}

const droppedTags = new Set([
  "SCRIPT",
  "STYLE",
  "HEAD",
  "TITLE",
  "META",
  "LINK",
  "TEMPLATE",
  "NOSCRIPT",
  "SVG",
  "BUTTON",
  "IMG",
  "PICTURE",
  "VIDEO",
  "AUDIO",
  "CANVAS",
  "IFRAME",
  "OBJECT",
  "SELECT",
  "TEXTAREA",
  "INPUT",
]);

const blockTags = new Set(
  "P DIV SECTION ARTICLE HEADER FOOTER MAIN ASIDE NAV FIGURE FIGCAPTION ADDRESS DETAILS SUMMARY CENTER FORM FIELDSET DL DT DD TABLE THEAD TBODY TFOOT TR TD TH CAPTION".split(
    " ",
  ),
);

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

const sameMarks = (a: InlineStyle, b: InlineStyle) =>
  a.bold === b.bold &&
  a.italic === b.italic &&
  a.underline === b.underline &&
  a.strike === b.strike &&
  a.highlight === b.highlight &&
  a.code === b.code &&
  a.color === b.color;

function splitSpace(text: string): [string, string, string] {
  const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text)!;
  return [m[1], m[2], m[3]];
}

function wrapCode(body: string): string {
  const longest = Math.max(0, ...[...body.matchAll(/`+/g)].map((m) => m[0].length));
  if (longest === 0) return "`" + body + "`";
  const fence = "`".repeat(longest + 1);
  return `${fence} ${body} ${fence}`;
}

const isDigit = (ch: string | undefined) => ch !== undefined && ch >= "0" && ch <= "9";

function markedText(runs: TextRun[]): string {
  const merged: TextRun[] = [];
  for (const run of runs) {
    const last = merged[merged.length - 1];
    // One code span per stretch of code, whatever marks its pieces had.
    if (last && (last.code && run.code ? last.color === run.color : sameMarks(last, run))) last.text += run.text;
    else merged.push({ ...run });
  }
  return merged
    .map((run, index) => {
      const [lead, body, trail] = splitSpace(run.text);
      if (body === "") return run.text;
      let out: string;
      if (run.code) out = wrapCode(body);
      else {
        out = body;
        // An asterisk with a digit on both sides is a product: such marks would show as asterisks.
        const before = lead === "" ? merged[index - 1]?.text.at(-1) : undefined;
        const after = trail === "" ? merged[index + 1]?.text[0] : undefined;
        const stars = !((isDigit(before) && isDigit(body[0])) || (isDigit(after) && isDigit(body.at(-1))));
        if (run.strike) out = `~~${out}~~`;
        if (run.italic && stars) out = `*${out}*`;
        if (run.bold && stars) out = `**${out}**`;
        if (run.highlight) out = highlightMarkers.open + out + highlightMarkers.close;
        if (run.underline) out = underlineMarkers.open + out + underlineMarkers.close;
      }
      if (run.color) {
        const pair = colorMarkers(run.color);
        out = pair.open + out + pair.close;
      }
      return lead + out + trail;
    })
    .join("");
}

const PUNCTUATION = /[!-/:-@[-`{-~]/;

/** Runs of a delimiter character in the text that could open or close a span (not blank on both sides). */
function delimiterRuns(text: string, ch: string, codeAt: (i: number) => boolean): [number, number][] {
  const found: [number, number][] = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== ch || codeAt(i)) continue;
    let end = i;
    while (end < text.length && text[end] === ch) end++;
    const before = text[i - 1];
    const after = text[end];
    const blank = (c: string | undefined) => c === undefined || /\s/.test(c);
    const letter = (c: string | undefined) => c !== undefined && /[\p{L}\p{N}]/u.test(c);
    const arithmetic = ch === "*" && isDigit(before) && isDigit(after);
    const intraword = ch === "_" && letter(before) && letter(after);
    const tooShort = ch === "=" && end - i !== 2;
    if (!(blank(before) && blank(after)) && !arithmetic && !intraword && !tooShort) found.push([i, end]);
    i = end - 1;
  }
  return found;
}

/**
 * The line's text runs with a backslash before each character that the notes' parser would
 * otherwise read as Markdown, so the note shows the words that were pasted.
 */
function escapeLine(line: TextRun[]): TextRun[] {
  const text = line.map((run) => run.text).join("");
  const owner: number[] = [];
  line.forEach((run, index) => {
    for (let k = 0; k < run.text.length; k++) owner.push(index);
  });
  const codeAt = (i: number) => line[owner[i]].code;
  const escaped = new Set<number>();
  const marks = (flag: (run: TextRun) => boolean) => line.some((run) => flag(run) && !run.code);
  const pairs: [string, boolean][] = [
    ["*", marks((run) => run.bold || run.italic)],
    ["_", false],
    ["~", marks((run) => run.strike)],
    ["=", marks((run) => run.highlight)],
    ["`", line.some((run) => run.code)],
  ];
  for (const [ch, marked] of pairs) {
    const runs = delimiterRuns(text, ch, codeAt);
    // A lone delimiter pairs with nothing, unless the marks written around the runs give it a partner.
    if (runs.length >= 2 || (runs.length === 1 && marked))
      for (const [from, to] of runs) for (let i = from; i < to; i++) escaped.add(i);
  }
  const lastClose = text.lastIndexOf("]");
  for (let i = 0; i < text.length; i++) {
    if (codeAt(i)) continue;
    const ch = text[i];
    const next = text[i + 1] ?? "";
    if (
      (ch === "\\" && PUNCTUATION.test(next)) ||
      (ch === "<" && /[A-Za-z/!?]/.test(next)) ||
      (ch === "&" && /^&#?\w+;/.test(text.slice(i, i + 34))) ||
      (ch === "[" && lastClose > i)
    )
      escaped.add(i);
  }
  // What would start a block at the start of the line: a heading, list item, quote, rule or fence.
  if (line[0].text !== "" && !line[0].code) {
    const start = /^(#{1,6}(?=\s|$)|[-+*](?=\s|$)|\d{1,9}[.)](?=\s|$)|>|([-*_])(?:\s*\2){2,}\s*$|`{3,}|~{3,})/.exec(
      text,
    );
    if (start) escaped.add(/^\d/.test(start[0]) ? start[0].length - 1 : 0);
  }
  if (escaped.size === 0) return line;
  let offset = 0;
  return line.map((run) => {
    const from = offset;
    offset += run.text.length;
    if (run.code) return run;
    let out = "";
    for (let i = from; i < offset; i++) out += (escaped.has(i) ? "\\" : "") + text[i];
    return { ...run, text: out };
  });
}

function renderLine(runs: TextRun[]): string {
  if (runs.length === 0) return "";
  const line = runs.map((run) => ({ ...run }));
  if (!line[0].pre) {
    line[0].text = line[0].text.replace(/^ +/, "");
    line[line.length - 1].text = line[line.length - 1].text.replace(/ +$/, "");
  }
  const escaped = escapeLine(line);
  let out = "";
  for (let i = 0; i < line.length;) {
    let j = i + 1;
    while (j < line.length && line[j].href === line[i].href) j++;
    const href = line[i].href;
    if (href === null) out += markedText(escaped.slice(i, j));
    else {
      const label = line
        .slice(i, j)
        .map((run) => run.text)
        .join("")
        .trim();
      // A link whose text is its own address stays a bare address, as written.
      const inner = markedText((label === href ? line : escaped).slice(i, j));
      const [lead, body, trail] = splitSpace(inner);
      out += body === "" || label === href ? inner : `${lead}[${body}](${encodeLinkAddress(href)})${trail}`;
    }
    i = j;
  }
  return out;
}

function renderRuns(runs: TextRun[]): string {
  const lines: TextRun[][] = [[]];
  for (const run of runs) {
    const pieces = run.text.split("\n");
    pieces.forEach((piece, index) => {
      if (index > 0) lines.push([]);
      if (piece !== "") lines[lines.length - 1].push({ ...run, text: piece });
    });
  }
  return lines.map(renderLine).join("\n");
}

const visible = (text: string) => /\S/.test(text.replace(/\u00a0/g, " "));

/** The walk: it pauses (yields) now and then, so that a long conversion can leave the page free between slices. */
type Steps = Generator<void, void, void>;

function* steps(work: () => void): Steps {
  work();
}

/** Nesting deeper than any real document: such HTML is pasted as its plain text. */
export const MAX_DEPTH = 200;
/** HTML longer than this is pasted as its plain text, unconverted. */
export const MAX_HTML_LENGTH = 4_000_000;
const STEPS_PER_PAUSE = 64;

class TooDeep extends Error {}

/** The state of one conversion. */
export class HtmlConverter {
  lines: string[] = [];
  runs: TextRun[] = [];
  containers: LinePrefix[] = [];
  gap = false;
  heading = "";
  dropGlyph = false;
  rich = false;

  constructor(readonly compact: boolean) {}

  /** Elements and text nodes visited so far: the walk offers a pause every so many. */
  steps = 0;
  depth = 0;

  *walk(node: Node, style: InlineStyle): Steps {
    if (++this.depth > MAX_DEPTH) throw new TooDeep();
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (++this.steps % STEPS_PER_PAUSE === 0) yield;
      if (child.nodeType === TEXT_NODE) this.text(child.nodeValue ?? "", style);
      else if (child.nodeType === ELEMENT_NODE) yield* this.element(child as Element, style);
    }
    this.depth--;
  }

  *element(element: Element, parentStyle: InlineStyle): Steps {
    const tag = element.tagName.toUpperCase();
    const styleAttr = element.getAttribute("style") ?? "";
    if (droppedTags.has(tag) || /display\s*:\s*none|mso-list\s*:\s*ignore/i.test(styleAttr)) return;
    if (tag === "BR") {
      this.runs.push({ ...parentStyle, text: "\n" });
      return;
    }
    const style = inlineStyleOf(element, tag, styleAttr, parentStyle);
    if (tag === "HR") {
      yield* this.block(() => steps(() => this.emit("---")));
      this.rich = true;
    } else if (/^H[1-6]$/.test(tag)) {
      const level = Number(tag[1]);
      yield* this.block(() => {
        this.heading = level === 1 ? "# " : level === 2 ? "## " : "### ";
        return this.walk(element, { ...style, bold: false });
      });
      this.heading = "";
      this.rich = true;
    } else if (tag === "UL" || tag === "OL") {
      yield* this.list(element, tag === "OL");
    } else if (tag === "LI") {
      yield* this.item(element, "- ", style);
    } else if (tag === "BLOCKQUOTE") {
      yield* this.block(() =>
        this.inside({ first: "> ", rest: "> ", used: false, list: false }, () => this.walk(element, style)),
      );
      this.rich = true;
    } else if (tag === "PRE") {
      const body = (element.textContent ?? "").replace(/\n$/, "");
      yield* this.block(() =>
        steps(() => {
          this.emit("```");
          for (const line of body.split("\n")) this.emit(line);
          this.emit("```");
        }),
      );
      this.rich = true;
    } else if (tag === "P" && /mso-list\s*:/i.test(styleAttr)) {
      yield* this.wordListItem(element, styleAttr, style);
    } else if (blockTags.has(tag)) {
      const spaced = tag === "P" && !this.compact && !hasZeroMargins(styleAttr);
      const before = this.lines.length;
      yield* this.block(() => this.walk(element, style), spaced);
      // Only a block that wrote nothing has its text looked at (again): reading every block's
      // text would visit deep documents once per level.
      if (
        this.lines.length === before &&
        (tag === "P" || element.querySelector("br")) &&
        (element.textContent ?? "").replace(/[\s\u00a0]/g, "") === ""
      )
        this.blank();
    } else {
      yield* this.walk(element, style);
    }
  }

  *list(element: Element, ordered: boolean): Steps {
    const start = Number.parseInt(element.getAttribute("start") ?? "", 10);
    let number = Number.isFinite(start) && start !== 0 ? start : 1;
    let items = 0;
    const self = this;
    yield* this.block(function* () {
      for (const child of Array.from(element.children)) {
        const tag = child.tagName.toUpperCase();
        if (tag === "LI") {
          // A nested list that ended the previous item leaves no blank line inside the list.
          if (items++ > 0) self.gap = false;
          const level = Number.parseInt(child.getAttribute("aria-level") ?? "", 10);
          const depth = self.containers.filter((c) => c.list).length;
          const indent = "  ".repeat(Math.max(0, (Number.isFinite(level) && level !== 0 ? level : 1) - 1 - depth));
          const marker = ordered ? `${number++}. ` : "- ";
          yield* self.item(child, indent + marker, initialStyle);
        } else if (tag === "UL" || tag === "OL") yield* self.list(child, tag === "OL");
      }
    });
    this.rich = true;
  }

  *item(element: Element, prefix: string, style: InlineStyle): Steps {
    let task = "";
    const box = element.querySelector('input[type="checkbox" i]') as HTMLInputElement | null;
    if (box && box.closest("li") === element) {
      task = box.checked || box.hasAttribute("checked") ? "[x] " : "[ ] ";
    } else {
      const text = (element.textContent ?? "").trim();
      if (text.startsWith("☐") || text.startsWith("☑")) {
        task = text.startsWith("☑") ? "[x] " : "[ ] ";
        this.dropGlyph = true;
      }
    }
    this.flush();
    const container: LinePrefix = { first: prefix + task, rest: " ".repeat(prefix.length), used: false, list: true };
    const self = this;
    yield* this.inside(container, function* () {
      yield* self.walk(element, style);
      self.flush();
      if (!container.used) self.emit("");
    });
    this.rich = true;
  }

  *wordListItem(element: Element, styleAttr: string, style: InlineStyle): Steps {
    const level = Number(/level(\d+)/i.exec(styleAttr)?.[1] ?? 1) || 1;
    let marker = "";
    for (const node of Array.from(element.querySelectorAll("[style]"))) {
      if ((node.getAttribute("style") ?? "").includes("mso-list")) {
        marker = (node.textContent ?? "").trim();
        break;
      }
    }
    const numbered = /^\(?[\da-z]+[.)]/i.test(marker);
    const leading = Number.parseInt(/^\d+/.exec(marker)?.[0] ?? "", 10);
    const number = Number.isFinite(leading) && leading !== 0 ? leading : 1;
    const prefix = "  ".repeat(Math.max(0, level - 1)) + (numbered ? `${number}. ` : "- ");
    yield* this.item(element, prefix, style);
  }

  text(raw: string, style: InlineStyle): void {
    let text = raw.replace(/[\u200b\u200c\u200d\ufeff]/g, "");
    if (!style.pre) text = text.replace(/[\t\n\r\f ]+/g, " ");
    text = text.replace(/\u00a0/g, " ");
    if (this.dropGlyph && visible(text)) {
      text = text.replace(/^\s*[☐☑]\s*/, "");
      this.dropGlyph = false;
    }
    if (text === "") return;
    const last = this.runs[this.runs.length - 1];
    const append = style.pre || text !== " " || (last !== undefined && !/[ \n]$/.test(last.text));
    if (!append) return;
    this.runs.push({ ...style, text });
    if (
      visible(text) &&
      (style.bold ||
        style.italic ||
        style.underline ||
        style.strike ||
        style.highlight ||
        style.code ||
        style.color !== null ||
        style.href !== null)
    )
      this.rich = true;
  }

  *block(content: () => Steps, spaced = !this.compact): Steps {
    this.flush();
    if (spaced) this.gap = true;
    yield* content();
    this.flush();
    if (spaced) this.gap = true;
  }

  *inside(prefix: LinePrefix, content: () => Steps): Steps {
    this.containers.push(prefix);
    yield* content();
    this.flush();
    this.containers.pop();
  }

  flush(): void {
    if (this.runs.length === 0) return;
    const rendered = renderRuns(this.runs).replace(/\n$/, "");
    this.runs = [];
    if (rendered.trim() === "") {
      const breaks = rendered.split("\n").length - 1;
      for (let i = 0; i < breaks; i++) this.blank();
      this.heading = "";
      return;
    }
    rendered.split("\n").forEach((line, index) => {
      this.emit(index === 0 ? this.heading + line : line);
      if (index === 0) this.heading = "";
    });
  }

  emit(line: string): void {
    if (this.gap && this.lines.length > 0 && this.lines[this.lines.length - 1].trim() !== "" && !this.inList()) {
      this.lines.push(this.openPrefix());
    }
    this.gap = false;
    const prefixes = this.containers
      .map((c) => {
        const prefix = c.used ? c.rest : c.first;
        c.used = true;
        return prefix;
      })
      .join("");
    this.lines.push((prefixes + line).replace(/\s+$/, ""));
  }

  blank(): void {
    if (this.inList()) return;
    this.gap = false;
    this.lines.push(this.openPrefix());
  }

  inList(): boolean {
    return this.containers.some((c) => c.list && c.used);
  }

  openPrefix(): string {
    return this.containers
      .filter((c) => c.used)
      .map((c) => c.rest)
      .join("")
      .replace(/\s+$/, "");
  }

  result(): string {
    let start = 0;
    let end = this.lines.length;
    while (start < end && this.lines[start].trim() === "") start++;
    while (end > start && this.lines[end - 1].trim() === "") end--;
    return this.lines.slice(start, end).join("\n");
  }
}

/**
 * Notes Markdown for pasted HTML, or null when Markdown would add nothing to
 * the plain text (then the plain text is pasted).
 */
export function htmlToMarkdown(html: string): string | null {
  const conversion = convert(html);
  let step = conversion.next();
  while (!step.done) step = conversion.next();
  return step.value;
}

/**
 * `htmlToMarkdown` run in slices of about `sliceMs` of work each, with the page free between
 * them. Past the size or depth bounds it gives null at once (the plain text is pasted).
 */
export async function htmlToMarkdownInSlices(
  html: string,
  sliceMs = 8,
  pause: () => Promise<void> = nextTask,
): Promise<string | null> {
  if (html.length > MAX_HTML_LENGTH) return null;
  const conversion = convert(html);
  for (;;) {
    const until = performance.now() + sliceMs;
    let step = conversion.next();
    while (!step.done && performance.now() < until) step = conversion.next();
    if (step.done) return step.value;
    await pause();
  }
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const PARSE_CHUNK = 32_768;

let streamingParser: boolean | undefined;

/**
 * Whether the engine parses a document written piece by piece as it would parse it whole (the
 * browsers do, streaming being how they read pages; jsdom does not).
 */
function parsesInPieces(): boolean {
  if (streamingParser === undefined) {
    try {
      const doc = document.implementation.createHTMLDocument("");
      doc.open();
      doc.write("<p><b>a");
      doc.write("b</b>c</p>");
      doc.close();
      streamingParser = doc.body?.innerHTML === "<p><b>ab</b>c</p>";
    } catch {
      streamingParser = false;
    }
  }
  return streamingParser;
}

/**
 * The HTML parsed into an inert document (no browsing context: nothing in it runs or loads).
 * Long HTML is written into it a piece at a time, with a pause between pieces.
 */
function* parse(html: string): Generator<void, Document, void> {
  if (html.length <= PARSE_CHUNK || !parsesInPieces()) return new DOMParser().parseFromString(html, "text/html");
  const doc = document.implementation.createHTMLDocument("");
  doc.open();
  for (let at = 0; at < html.length; at += PARSE_CHUNK) {
    doc.write(html.slice(at, at + PARSE_CHUNK));
    yield;
  }
  doc.close();
  return doc;
}

function* convert(html: string): Generator<void, string | null, void> {
  if (html.length > MAX_HTML_LENGTH) return null;
  const doc = yield* parse(html);
  const body = doc.body;
  if (!body || (body.textContent ?? "").trim() === "" || isMostlyTable(body)) return null;
  yield;
  const compact =
    body.querySelector('[id^="docs-internal-guid"]') !== null ||
    /urn:schemas-microsoft-com:office/i.test(html) ||
    /class="?Mso/i.test(html);
  const converter = new HtmlConverter(compact);
  try {
    yield* converter.walk(body, initialStyle);
  } catch (error) {
    if (error instanceof TooDeep) return null;
    throw error;
  }
  converter.flush();
  return converter.rich ? converter.result() : null;
}
