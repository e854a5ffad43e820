/**
 * The page side of the table grid benchmark: a note holding the 26 × 200 formula table,
 * shown either as a grid ("grid") or, with the table widgets left out, as plain text
 * ("plain"). Every keystroke is timed from the key press to the first frame painted after
 * it took effect: for typing in a grid cell, the cell input's input event; for a commit and
 * for typing in plain text, the note's transaction.
 */
import { EditorView } from "@codemirror/view";
import { loadCalculator, type CalcEnv } from "../ui/src/calc";
import { createEditorFiles, enterTable, noteEditorExtensions, tableRanges, tableWidgets } from "../ui/src/editor";
import { createWebPlatform } from "../ui/src/platform";
import { serializeTableEmbedded } from "../ui/src/tables/model";
import { formulaTable } from "./formulaTable";

declare global {
  interface Window {
    tableBenchMode: "grid" | "plain";
  }
}

const env: CalcEnv = { now: new Date(2026, 2, 15, 12), rates: null, decimals: null };
const mode = window.tableBenchMode;
const TARGET_ROW = 99;

const lines = ["# Sheet", "Some words before the table", serializeTableEmbedded(formulaTable()), "total", ""];

document.querySelector<HTMLElement>("#root")!.style.display = "none";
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
let waitingFor: "input" | "transaction" | null = null;

function painted(start: number) {
  // The frame after the change: the rAF callback runs before that frame's paint, the
  // message right after it.
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => samples.push(performance.now() - start);
    channel.port2.postMessage(null);
  });
}

function settle(kind: "input" | "transaction") {
  if (waitingFor !== kind || pressedAt === null) return;
  const start = pressedAt;
  pressedAt = null;
  waitingFor = null;
  painted(start);
}

const extensions = noteEditorExtensions({
  env,
  shortcuts: {},
  openUrl: () => undefined,
  files: createEditorFiles(createWebPlatform(null), null),
  noteId: "bench",
  onChange: () => undefined,
});
const view = new EditorView({
  parent,
  doc: lines.join("\n"),
  extensions: [
    mode === "grid" ? extensions : extensions.filter((extension) => extension !== tableWidgets),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) settle("transaction");
    }),
  ],
});

document.addEventListener("input", () => settle("input"), { capture: true });

/** Arms the timer for the next key press; it ends at the input event or at the note's transaction. */
function expect(kind: "input" | "transaction") {
  waitingFor = kind;
  document.addEventListener("keydown", () => (pressedAt = performance.now()), { capture: true, once: true });
}

function enterGrid(): boolean {
  const range = tableRanges(view.state)[0];
  return range !== undefined && enterTable(view, range, "first");
}

// Plain text: the cursor after the first cell's number in the target row.
function placePlainCursor() {
  const line = view.state.doc.line(lines.slice(0, 2).join("\n").split("\n").length + 4 + TARGET_ROW);
  view.focus();
  view.dispatch({ selection: { anchor: line.from + line.text.indexOf(" |", 2) } });
}

Object.assign(window, {
  tableBench: {
    samples,
    mode,
    expect,
    enterGrid,
    placePlainCursor,
    targetRow: TARGET_ROW,
    gridReady: () => document.querySelectorAll(".table-block [data-cell]").length,
  },
});
