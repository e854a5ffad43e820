/**
 * Number scrubbing: dragging over a number with Alt held steps it, one step
 * per few pixels, in the unit of its last decimal.
 */
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

/** Pixels of pointer travel per step. */
const PX_PER_STEP = 4;

// Digits grouped by no-break or narrow no-break spaces come first, so a whole
// "1 000,50" is one token; ordinary spaces and apostrophes do not group here.
const NUMBER_RUN = /\d{1,3}(?:[\u00a0\u202f]\d{3})+(?:[.,]\d+)?|\d+(?:[.,]\d+)?/g;
const GROUP_SPACES = /[\u00a0\u202f]/g;

export type ScrubToken = { from: number; to: number; text: string };

/** The number run at `offset` of the line, or null; numbers of reference tokens and markers never count. */
export function scrubTokenAt(line: string, offset: number): ScrubToken | null {
  for (const m of line.matchAll(NUMBER_RUN)) {
    const from = m.index;
    const to = from + m[0].length;
    if (from > offset) break;
    if (to < offset) continue;
    const before = line.slice(0, from);
    if (before.endsWith("{@") || before.endsWith("<!--#")) continue;
    return { from, to, text: m[0] };
  }
  return null;
}

/**
 * The token stepped by `steps` units of its last decimal, never below zero,
 * with the same decimals and decimal mark and without group spaces. Worked on
 * the digit string, so long numbers keep every digit and never turn into
 * exponent notation.
 */
export function stepNumberText(token: string, steps: number): string {
  const plain = token.replace(GROUP_SPACES, "");
  const mark = plain.includes(",") ? "," : ".";
  const markAt = plain.indexOf(mark);
  const decimals = markAt < 0 ? 0 : plain.length - markAt - 1;
  const digits = markAt < 0 ? plain : plain.slice(0, markAt) + plain.slice(markAt + 1);
  let units = BigInt(digits) + BigInt(steps);
  if (units < 0n) units = 0n;
  const text = units.toString().padStart(decimals + 1, "0");
  if (decimals === 0) return text;
  return text.slice(0, text.length - decimals) + mark + text.slice(text.length - decimals);
}

/** Steps for a pointer travel of `dx` px: 4 px a step, right is up, halves round up (−2.5 gives −2). */
export function scrubSteps(dx: number): number {
  return Math.floor(dx / PX_PER_STEP + 0.5);
}

type Scrub = { from: number; to: number; text: string; original: string; startX: number };

export const scrubNumbers = ViewPlugin.fromClass(
  class {
    scrub: Scrub | null = null;
    private stop: (() => void) | null = null;

    constructor(readonly view: EditorView) {}

    update(update: ViewUpdate) {
      // Keep the token's range right when the text changes under it during a
      // drag (a change from another window, for one).
      if (this.scrub && update.docChanged) {
        this.scrub.from = update.changes.mapPos(this.scrub.from, -1);
        this.scrub.to = update.changes.mapPos(this.scrub.to, 1);
      }
    }

    start(event: MouseEvent): boolean {
      if (event.button !== 0 || !event.altKey) return false;
      const { view } = this;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const line = view.state.doc.lineAt(pos);
      const token = scrubTokenAt(line.text, pos - line.from);
      if (!token) return false;
      event.preventDefault();
      this.scrub = {
        from: line.from + token.from,
        to: line.from + token.to,
        text: token.text,
        original: token.text,
        startX: event.clientX,
      };
      const doc = view.dom.ownerDocument;
      const win = doc.defaultView ?? window;
      doc.body.classList.add("is-scrubbing");
      const move = (e: MouseEvent) => this.move(e.clientX);
      const release = () => this.end();
      win.addEventListener("mousemove", move);
      win.addEventListener("mouseup", release);
      this.stop = () => {
        win.removeEventListener("mousemove", move);
        win.removeEventListener("mouseup", release);
        doc.body.classList.remove("is-scrubbing");
      };
      return true;
    }

    move(x: number) {
      const scrub = this.scrub;
      if (!scrub) return;
      const next = stepNumberText(scrub.original, scrubSteps(x - scrub.startX));
      if (next === scrub.text) return;
      // Someone else rewrote the number meanwhile: theirs stands, the drag ends.
      if (this.view.state.sliceDoc(scrub.from, scrub.to) !== scrub.text) {
        this.end();
        return;
      }
      const to = scrub.to;
      scrub.text = next;
      this.view.dispatch({ changes: { from: scrub.from, to, insert: next }, userEvent: "input.scrub" });
      scrub.to = scrub.from + next.length;
    }

    end() {
      this.scrub = null;
      this.stop?.();
      this.stop = null;
    }

    destroy() {
      this.end();
    }
  },
  {
    eventHandlers: {
      mousedown(event) {
        return this.start(event);
      },
    },
  },
);
