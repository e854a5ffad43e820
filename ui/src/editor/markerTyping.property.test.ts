// @vitest-environment jsdom
// Random nested marks under random Enter, Backspace, Delete and typing: the
// markers that stay are markers of the new parse, and the text the user sees
// changes exactly as the edit meant.
import { findClusterBreak } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { setUiLanguage } from "../model/settings";
import { editorAt, parsed, pressKey, typeText } from "./formatTesting";
import { markerRanges } from "./markerTyping";
import type { EditorView } from "@codemirror/view";

// More seeds for a longer soak: MARKER_PROPERTY_SEEDS=5000.
const SEEDS = Number(process.env.MARKER_PROPERTY_SEEDS ?? 200);
const BLOCK = 50;
const blocks = Array.from({ length: Math.ceil(SEEDS / BLOCK) }, (_, i) => i * BLOCK + 1);

function random(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const marks: [string, string][] = [
  ["**", "**"],
  ["*", "*"],
  ["~~", "~~"],
  ["<u>", "</u>"],
  ["==", "=="],
  ['<span style="color:red">', "</span>"],
  ["`", "`"],
];

function note(rnd: () => number): string {
  const pick = <T>(list: readonly T[]) => list[Math.floor(rnd() * list.length)];
  const word = () =>
    Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => pick(["b", "d", "f", "g", "k", "ж", "é"])).join("");
  // Inside "*", "**" and "~~" a nested mark never touches the markers: a
  // run of "*" between punctuation and a letter neither opens nor closes, so
  // "*<u>a</u>*b" has no emphasis whatever an edit does.
  const segments = (depth: number, used: Set<number>, inEmphasis = false): string => {
    const count = inEmphasis ? 3 : 1 + Math.floor(rnd() * 3);
    const parts: string[] = [];
    for (let i = 0; i < count; i++) {
      const m = Math.floor(rnd() * marks.length);
      const edge = inEmphasis && (i === 0 || i === count - 1);
      if (
        !edge &&
        depth < 2 &&
        rnd() < 0.55 &&
        !used.has(m) &&
        !(used.has(0) && m === 1) &&
        !(used.has(1) && m === 0)
      ) {
        const [open, close] = marks[m];
        const inner = m === 6 ? word() : segments(depth + 1, new Set([...used, m]), m <= 2);
        parts.push(open + inner + close);
      } else parts.push(word());
    }
    return parts.join(" ");
  };
  return Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => segments(0, new Set())).join("\n");
}

/** The text with the hidden markers taken out, and where each document position lands in it. */
function visible(view: EditorView): { text: string; at: (pos: number) => number; hidden: boolean[] } {
  const { state } = view;
  const doc = state.doc.toString();
  const hidden = new Array<boolean>(doc.length).fill(false);
  for (let n = 1; n <= state.doc.lines; n++) {
    for (const r of markerRanges(state, state.doc.line(n))) for (let i = r.from; i < r.to; i++) hidden[i] = true;
  }
  let text = "";
  const offsets: number[] = [];
  for (let i = 0; i <= doc.length; i++) {
    offsets.push(text.length);
    if (i < doc.length && !hidden[i]) text += doc[i];
  }
  return { text, at: (pos) => offsets[pos], hidden };
}

const leftover = /\*|~|`|==|<\/?u>|<\/?span/;

type Edit = "Enter" | "Backspace" | "Delete" | "type";

function expected(text: string, c: number, edit: Edit): string {
  switch (edit) {
    case "type":
      return text.slice(0, c) + "x" + text.slice(c);
    case "Enter":
      return text.slice(0, c) + "\n" + text.slice(c);
    case "Backspace":
      return c === 0 ? text : text.slice(0, findClusterBreak(text, c, false)) + text.slice(c);
    case "Delete":
      return c === text.length ? text : text.slice(0, c) + text.slice(findClusterBreak(text, c, true));
  }
}

/** Blanks at line ends do not show; Enter may drop those next to the break. */
const shown = (text: string) => text.replace(/[ \t]+\n/g, "\n").replace(/\n[ \t]+/g, "\n");

describe("hidden markers under random edits", () => {
  it.each(blocks)(`stay markers and leave the visible text as meant (seeds from %d)`, (first) => {
    setUiLanguage("en");
    for (let seed = first; seed < first + BLOCK && seed <= SEEDS; seed++) {
      const rnd = random(seed);
      const text = note(rnd);
      const view = editorAt(text);
      const before = visible(view);
      expect(before.text, `seed ${seed}: generated ${JSON.stringify(text)} parses`).not.toMatch(leftover);
      // A cursor where the user can put it: not inside a hidden stretch.
      const places = [...Array(text.length + 1).keys()].filter((p) => !(before.hidden[p - 1] && before.hidden[p]));
      const pos = places[Math.floor(rnd() * places.length)];
      const edit = (["Enter", "Backspace", "Delete", "type"] as const)[Math.floor(rnd() * 4)];
      view.dispatch({ selection: { anchor: pos } });
      if (edit === "type") typeText(view, "x");
      else pressKey(view, edit);
      parsed(view);
      const after = visible(view);
      const what = `seed ${seed}: ${edit} at ${pos} in ${JSON.stringify(text)} gave ${JSON.stringify(view.state.doc.toString())}`;
      expect(after.text, what).not.toMatch(leftover);
      expect(shown(after.text), what).toBe(shown(expected(before.text, before.at(pos), edit)));
      view.destroy();
    }
  });
});

// What the user types: markers, digits, words and blanks, without what the
// typing aids rewrite on purpose (quotes, "--", brackets).
const typedPieces = [
  "*",
  "**",
  "_",
  "~~",
  "~",
  "==",
  "<u>",
  "</u>",
  "`",
  "2",
  "3",
  "10",
  " = ",
  "a",
  "bd",
  "ж",
  " ",
  "x",
];

function typedSequence(rnd: () => number): string {
  const length = 2 + Math.floor(rnd() * 12);
  return Array.from({ length }, () => typedPieces[Math.floor(rnd() * typedPieces.length)]).join("");
}

describe("text typed key by key", () => {
  it.each(blocks)(
    `lands in the note exactly as typed (seeds from %d)`,
    (first) => {
      setUiLanguage("en");
      for (let seed = first; seed < first + BLOCK && seed <= SEEDS; seed++) {
        const rnd = random(seed + 1_000_003);
        const before = rnd() < 0.3 ? "note: " : "";
        const sequence = typedSequence(rnd);
        const view = editorAt(before + "|");
        typeText(view, sequence);
        expect(view.state.doc.toString(), `seed ${seed}: typed ${JSON.stringify(sequence)}`).toBe(before + sequence);
        view.destroy();
      }
      // A block takes about two seconds; a machine busy with other builds may take ten times that.
    },
    60_000,
  );
});
