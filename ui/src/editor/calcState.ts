/**
 * The calculation state every calculating extension reads: the environment the
 * note is evaluated with and the evaluation of the whole document.
 */
import { StateEffect, StateField, type EditorState, type Text, type Transaction } from "@codemirror/state";
import {
  calcContext,
  evaluateNote,
  evaluateNoteEdit,
  parseLine,
  type CalcEnv,
  type CalcLine,
  type ExpressionCache,
  type LineResult,
  type NoteEvaluation,
} from "../calc";

/** Replaces the editor's `CalcEnv` (and so evaluates the note again). */
export const setCalcEnv = StateEffect.define<CalcEnv>();

/** Evaluates the note again with the same text and environment (a new UI language). */
export const recalculate = StateEffect.define<null>();

// One cache per environment object, dropped with it: every entry in a cache was
// computed with the same rates, day and decimals, so a new environment simply
// starts empty instead of having to invalidate anything.
const caches = new WeakMap<CalcEnv, ExpressionCache>();

/** The expression cache that belongs to this environment object. */
export function expressionCacheFor(env: CalcEnv): ExpressionCache {
  let cache = caches.get(env);
  if (!cache) {
    cache = new Map();
    caches.set(env, cache);
  }
  return cache;
}

// The evaluation and the change listener both need the whole text of each new
// document; joining a long note's lines once is enough.
const joinedTexts = new WeakMap<Text, string>();

/** The document's text, joined once per document. */
export function docText(doc: Text): string {
  let text = joinedTexts.get(doc);
  if (text === undefined) {
    text = doc.toString();
    joinedTexts.set(doc, text);
  }
  return text;
}

function defaultEnv(): CalcEnv {
  return { now: new Date(), rates: null, decimals: null };
}

export const calcEnvField = StateField.define<CalcEnv>({
  create: defaultEnv,
  update(env, tr) {
    for (const effect of tr.effects) if (effect.is(setCalcEnv)) return effect.value;
    return env;
  },
});

/**
 * The transaction changed the text and nothing else the evaluation depends on
 * (no new environment, no recalculation asked).
 */
export function onlyTextChanged(tr: Transaction): boolean {
  return tr.docChanged && !tr.effects.some((e) => e.is(setCalcEnv) || e.is(recalculate));
}

function asksForEvaluation(tr: Transaction): boolean {
  return tr.docChanged || tr.effects.some((e) => e.is(setCalcEnv) || e.is(recalculate));
}

/**
 * The evaluation of the whole document. The object is replaced only when the
 * text changed or an environment or recalculation effect came; extensions
 * compare it by identity to know whether to rebuild.
 */
/**
 * Notes past either size are shown as plain text: no line is calculated, and the
 * status panel says so. Evaluating every line on every keystroke would hold the
 * window for seconds in a note this long (a 50 MB note took half a minute per
 * keystroke); the text itself is edited and saved as any other.
 */
export const CALCULATED_LINES_LIMIT = 20_000;
export const CALCULATED_CHARS_LIMIT = 2_000_000;

/** The note is too long to calculate (see `CALCULATED_LINES_LIMIT`). */
export function tooLongToCalculate(doc: Text): boolean {
  return doc.lines > CALCULATED_LINES_LIMIT || doc.length > CALCULATED_CHARS_LIMIT;
}

const PLAIN_LINE: CalcLine = Object.freeze({ ...parseLine(""), refs: Object.freeze([]) as unknown as number[] });
const PLAIN_RESULT: LineResult = Object.freeze({ kind: "text" });

const plainEvaluations = new WeakSet<NoteEvaluation>();

/**
 * The evaluation is one of a note too long to calculate: no line has a result, a chip or a
 * variable, so extensions skip their walk over every line (in a note of 761,000 lines those
 * walks held the window for a second on opening).
 */
export function isPlainEvaluation(evaluation: NoteEvaluation): boolean {
  return plainEvaluations.has(evaluation);
}

/**
 * An evaluation with every line a plain text line, for a note too long to calculate; the
 * line lists of `same`, an earlier one for as many lines, are shared.
 */
function plainEvaluation(doc: Text, env: CalcEnv, same?: NoteEvaluation): NoteEvaluation {
  const evaluation: NoteEvaluation = same
    ? { ...same, calc: calcContext(env) }
    : {
        lines: new Array<CalcLine>(doc.lines).fill(PLAIN_LINE),
        results: new Array<LineResult>(doc.lines).fill(PLAIN_RESULT),
        values: new Array(doc.lines),
        lineById: new Map(),
        calc: calcContext(env),
        foreignCurrency: false,
        tables: [],
      };
  plainEvaluations.add(evaluation);
  return evaluation;
}

function evaluate(state: EditorState, previous?: NoteEvaluation): NoteEvaluation {
  const env = state.field(calcEnvField, false) ?? defaultEnv();
  if (tooLongToCalculate(state.doc)) {
    const same = previous && isPlainEvaluation(previous) && previous.lines.length === state.doc.lines;
    return plainEvaluation(state.doc, env, same ? previous : undefined);
  }
  return evaluateNote(docText(state.doc), env, expressionCacheFor(env));
}

export const evaluationField = StateField.define<NoteEvaluation>({
  create: evaluate,
  update(evaluation, tr) {
    if (!asksForEvaluation(tr)) return evaluation;
    // Typing inside a line of a plain-text note changes nothing the extensions read.
    if (
      tr.docChanged &&
      tooLongToCalculate(tr.state.doc) &&
      tooLongToCalculate(tr.startState.doc) &&
      tr.state.doc.lines === tr.startState.doc.lines &&
      !tr.effects.some((e) => e.is(setCalcEnv) || e.is(recalculate))
    ) {
      return evaluation;
    }
    if (tr.docChanged && !tr.effects.some((e) => e.is(setCalcEnv) || e.is(recalculate))) {
      const edited = evaluateEdit(evaluation, tr);
      if (edited) return edited;
    }
    return evaluate(tr.state, evaluation);
  },
});

/**
 * The evaluation after a text change, from the one before it: only the lines
 * between the first and the last changed line are read from the new document.
 */
function evaluateEdit(evaluation: NoteEvaluation, tr: Transaction): NoteEvaluation | undefined {
  const before = tr.startState.doc;
  const after = tr.state.doc;
  if (tooLongToCalculate(after) || tooLongToCalculate(before)) return undefined;
  let fromA = before.length;
  let toA = 0;
  let fromB = after.length;
  let toB = 0;
  tr.changes.iterChangedRanges((a0, a1, b0, b1) => {
    fromA = Math.min(fromA, a0);
    toA = Math.max(toA, a1);
    fromB = Math.min(fromB, b0);
    toB = Math.max(toB, b1);
  });
  const from = before.lineAt(fromA).number - 1;
  const to = before.lineAt(toA).number;
  const last = after.lineAt(toB).number;
  const inserted: string[] = [];
  for (let n = after.lineAt(fromB).number; n <= last; n++) inserted.push(after.line(n).text);
  const env = tr.state.field(calcEnvField, false) ?? null;
  if (env === null) return undefined;
  return evaluateNoteEdit(evaluation, from, to, inserted, env, expressionCacheFor(env));
}
