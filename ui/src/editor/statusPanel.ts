/**
 * The panel under the note with the count, sum and average of the value lines
 * in the selection, and the date of the exchange rates when the note uses
 * foreign money. Empty (and hidden by the style sheet) without such lines. A
 * note too long to calculate shows that instead.
 */
import type { EditorState } from "@codemirror/state";
import { showPanel, type EditorView, type Panel, type ViewUpdate } from "@codemirror/view";
import { selectionStats, type CalcEnv, type DisplayValue, type NoteEvaluation } from "../calc";
import { texts, uiLanguage } from "../model/settings";
import { copyWithFlash } from "../kit";
import {
  CALCULATED_CHARS_LIMIT,
  CALCULATED_LINES_LIMIT,
  calcEnvField,
  evaluationField,
  tooLongToCalculate,
} from "./calcState";
import { selectedLines } from "./selectedLines";

/** "2025-03-07" → "07.03.2025". */
export function ratesDateText(date: string): string {
  return date.split("-").reverse().join(".");
}

function valueItem(label: string, value: DisplayValue | null): HTMLElement {
  const item = document.createElement("span");
  item.className = "status-item";
  item.append(label, " ");
  const bold = document.createElement("b");
  if (value) {
    bold.textContent = value.value;
    bold.className = "copy-value";
    bold.title = texts().copy(value.copy);
    bold.addEventListener("mousedown", (event) => {
      event.preventDefault();
      copyWithFlash(bold, value.copy);
    });
  } else {
    bold.textContent = "—";
  }
  item.append(bold);
  return item;
}

function render(dom: HTMLElement, state: EditorState): void {
  const evaluation: NoteEvaluation = state.field(evaluationField);
  const env: CalcEnv = state.field(calcEnvField);
  dom.replaceChildren();
  if (tooLongToCalculate(state.doc)) {
    const notice = document.createElement("span");
    notice.className = "status-muted status-plain-text";
    const lines = CALCULATED_LINES_LIMIT.toLocaleString(uiLanguage());
    notice.textContent = texts().status.tooLong(lines, String(CALCULATED_CHARS_LIMIT / 1_000_000));
    dom.append(notice);
    return;
  }
  const stats = selectionStats(evaluation, selectedLines(state, false));
  if (!stats) return;
  const t = texts().status;
  const count = document.createElement("span");
  count.className = "status-item";
  count.textContent = `${t.count} ${stats.count}`;
  dom.append(count, valueItem(t.sum, stats.sum), valueItem(t.average, stats.average));
  if (evaluation.foreignCurrency) {
    const note = document.createElement("span");
    note.className = "status-muted";
    note.textContent = env.rates ? t.rates(ratesDateText(env.rates.date)) : t.noRates;
    dom.append(note);
  }
}

function statusPanelOf(view: EditorView): Panel {
  const dom = document.createElement("div");
  dom.className = "status";
  render(dom, view.state);
  return {
    dom,
    update(update: ViewUpdate) {
      if (update.selectionSet || update.state.field(evaluationField) !== update.startState.field(evaluationField)) {
        render(dom, update.state);
      }
    },
  };
}

export const statusPanel = showPanel.of(statusPanelOf);
