/**
 * The calculation state every calculating extension reads: the environment the
 * note is evaluated with and the evaluation of the whole document.
 */
import { StateEffect, StateField, type Text, type Transaction } from "@codemirror/state";
import { evaluateNote, type CalcEnv, type ExpressionCache, type NoteEvaluation } from "../calc";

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

function asksForEvaluation(tr: Transaction): boolean {
  return tr.docChanged || tr.effects.some((e) => e.is(setCalcEnv) || e.is(recalculate));
}

/**
 * The evaluation of the whole document. The object is replaced only when the
 * text changed or an environment or recalculation effect came; extensions
 * compare it by identity to know whether to rebuild.
 */
export const evaluationField = StateField.define<NoteEvaluation>({
  create(state) {
    const env = state.field(calcEnvField, false) ?? defaultEnv();
    return evaluateNote(docText(state.doc), env, expressionCacheFor(env));
  },
  update(evaluation, tr) {
    if (!asksForEvaluation(tr)) return evaluation;
    const env = tr.state.field(calcEnvField, false) ?? defaultEnv();
    return evaluateNote(docText(tr.state.doc), env, expressionCacheFor(env));
  },
});
