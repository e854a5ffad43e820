/**
 * The page side of the editor benchmark: mounts the note editor's extensions
 * over a 2,000-line note of calculations and formatted lines and times every keystroke from the
 * key press to the first frame painted after its transaction.
 */
import { completionStatus, startCompletion } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import { evaluateNote, evaluateNoteEdit, loadCalculator, type CalcEnv } from "../ui/src/calc";
import { createEditorFiles, expressionCacheFor, formattingCompartment, noteEditorExtensions } from "../ui/src/editor";
import { createWebPlatform } from "../ui/src/platform";

const env: CalcEnv = {
  now: new Date(2026, 2, 15, 12),
  rates: { date: "2026-03-14", rates: { USD: 1.08, RUB: 98.5, GBP: 0.85 } },
  decimals: null,
};

function block(n: number, id: number): string[] {
  return [
    `## Week ${n}`,
    `Rent: ${1000 + n} € <!--#${id}-->`,
    `Groceries: ${(n % 90) + 10},50 € <!--#${id + 1}-->`,
    `Coffee 3.${n % 10}0 $ * 5`,
    `{@${id}} + {@${id + 1}}`,
    `sum`,
    ``,
    `15% от ${200 + n}`,
    `${n * 3 + 100} + 10%`,
    `${1 + (n % 9)} km + ${(n % 900) + 100} m`,
    `SUM(${n}; ${n + 1}; ${n + 2})`,
    `Price = ${n}.5 * 2 <!--#${id + 2} var-->`,
    `{@${id + 2}} / 3`,
    `prev * 2`,
    `Some plain words about week ${n}`,
    `avg`,
    `### Notes for week ${n}`,
    `- **Paid** the rent, see [the contract](https://example.com/contract/${n})`,
    `- [ ] call *the bank* about ==card ${n}==`,
    `1. <u>Check</u> the <span style="color:red">overdue</span> bills ~~twice~~`,
    ``,
  ];
}

const settings = window as unknown as {
  editorBenchLines?: number;
  editorBenchFormatting?: boolean;
  /** Type after an "@" with the line reference list open instead of in a number. */
  editorBenchReferences?: boolean;
};
const LINE_COUNT = settings.editorBenchLines ?? 2000;
const lines: string[] = ["# Budget"];
for (let n = 0; lines.length < LINE_COUNT; n++) lines.push(...block(n, 10 + n * 3));
lines.length = LINE_COUNT - 1;
lines.push("total");

const host = document.createElement("div");
host.className = "note-editor";
host.style.cssText = "position:fixed;inset:0;display:flex;background:var(--bg, #fff);z-index:1000";
const parent = document.createElement("div");
parent.className = "note-cm";
host.appendChild(parent);
document.body.appendChild(host);

// The app loads the calculator after its first paint; the bench measures typing once it has.
await loadCalculator();

const samples: number[] = [];
let pressedAt: number | null = null;
let typedSeen = false;

const view = new EditorView({
  parent,
  doc: lines.join("\n"),
  extensions: [
    noteEditorExtensions({
      env,
      shortcuts: {},
      openUrl: () => undefined,
      files: createEditorFiles(createWebPlatform(null), null),
      noteId: "bench",
      onChange: () => undefined,
    }),
    EditorView.updateListener.of((update) => {
      if (pressedAt === null) return;
      if (update.docChanged) typedSeen = true;
      if (!typedSeen) return;
      // With the reference list open the keystroke is done once the list
      // shows the options for the typed text, not while it waits on a query
      // (greyed out, with the options of the text before).
      if (settings.editorBenchReferences && completionStatus(update.state) !== "active") return;
      const start = pressedAt;
      pressedAt = null;
      performance.mark("keystroke-transaction");
      // The frame after the transaction: the rAF callback runs before that
      // frame's paint, the message right after it.
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          performance.mark("keystroke-painted");
          samples.push(performance.now() - start);
        };
        channel.port2.postMessage(null);
      });
    }),
  ],
});

// For comparison: the same editor without live preview, typing aids and links.
if (settings.editorBenchFormatting === false) view.dispatch({ effects: formattingCompartment.reconfigure([]) });

view.contentDOM.addEventListener(
  "keydown",
  () => {
    pressedAt = performance.now();
    typedSeen = false;
  },
  { capture: true },
);

// Inside the number of a "… + 10%" line in the middle: every keystroke
// changes a value that the block's sum and the note's total depend on.
let target = view.state.doc.line(Math.floor(LINE_COUNT / 2));
while (!/^\d+ \+ 10%$/.test(target.text)) target = view.state.doc.line(target.number + 1);
view.focus();
if (settings.editorBenchReferences) {
  // A new line "see @" below the target, with the list of the note's value lines open.
  const at = target.to + "\nsee @".length;
  view.dispatch({ changes: { from: target.to, insert: "\nsee @" }, selection: { anchor: at } });
  startCompletion(view);
} else {
  view.dispatch({ selection: { anchor: target.from + 1 } });
}

/**
 * The calculator's share, median of 21 runs: the keystroke's evaluation (from
 * the one before it, of the edited line) and, for comparison, a fresh
 * evaluation of the whole edited text.
 */
function evaluationMedian(): { keystroke: number; whole: number } {
  const keystroke: number[] = [];
  const whole: number[] = [];
  const text = view.state.doc.toString();
  const index = target.number - 1;
  const line = view.state.doc.line(target.number).text;
  // Each edit builds on the one before, as typing does (an evaluation takes
  // one edit only: the edit changes its lists in place). The first builds on
  // an evaluation of its own, so the editor's stays as it is.
  let previous = evaluateNote(text, env, expressionCacheFor(env));
  for (let i = 0; i < 21; i++) {
    let start = performance.now();
    const next = evaluateNoteEdit(previous, index, index + 1, [i + line], env, expressionCacheFor(env));
    keystroke.push(performance.now() - start);
    if (!next) throw new Error("the edit was not evaluated from the one before it");
    previous = next;
    const edited = text.slice(0, target.from) + i + text.slice(target.from);
    start = performance.now();
    evaluateNote(edited, env, expressionCacheFor(env));
    whole.push(performance.now() - start);
  }
  const median = (times: number[]) => times.sort((a, b) => a - b)[10];
  return { keystroke: median(keystroke), whole: median(whole) };
}

Object.assign(window, { editorBench: { samples, lineCount: () => view.state.doc.lines, evaluationMedian } });
