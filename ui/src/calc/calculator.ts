import { localDateUtc } from "./dates";
import type { ExchangeRates } from "./rates";
import type { Calculator } from "./sandbox";

export { COMPILED_EXPRESSION_LIMIT, disabledFunctions, type Calculator, type Scope } from "./sandbox";

type Engine = typeof import("./engine");

/**
 * mathjs is more than a third of the page's script. It is loaded apart, after the page's first
 * paint: until then no note is calculated (every line reads as text, see `evaluateNote`), and
 * whoever shows results calculates again when `onCalculatorLoaded` calls back.
 */
let engine: Engine | null = null;
let loading: Promise<void> | null = null;
const loadedListeners = new Set<() => void>();

/** The calculator's code is loaded: notes and tables can be calculated. */
export function calculatorLoaded(): boolean {
  return engine !== null;
}

/**
 * Loads the calculator's code once; later calls share the first load. A failed load (a missing
 * file) is refused and may be tried again.
 */
export function loadCalculator(): Promise<void> {
  loading ??= import("./engine").then(
    (loaded) => {
      engine = loaded;
      const listeners = [...loadedListeners];
      loadedListeners.clear();
      for (const listener of listeners) listener();
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** Calls `listener` once, when the calculator's code has loaded; returns the way to stop waiting. */
export function onCalculatorLoaded(listener: () => void): () => void {
  if (engine !== null) return () => undefined;
  loadedListeners.add(listener);
  return () => loadedListeners.delete(listener);
}

/** Builds a calculator for the given rates (units of each currency per 1 EUR); the code must be loaded. */
export function createCalculator(rates: ExchangeRates | null): Calculator {
  if (engine === null) throw new Error("The calculator is not loaded yet");
  return engine.createCalculator(rates);
}

/** What the calculator needs besides the text of a note. */
export type CalcEnv = {
  /** The current time; only its local calendar date is used. */
  now: Date;
  rates: ExchangeRates | null;
  /** Decimals preference: null or missing means automatic. */
  decimals?: number | null;
};

export type CalcContext = Calculator & {
  /** 00:00 UTC of the local calendar date of the environment's time. */
  now: Date;
  decimals: number | null;
};

/** Key of a rate set: two sets with the same date and code count are one. */
export function ratesKey(rates: ExchangeRates | null): string {
  return rates === null ? "none" : `${rates.date}:${Object.keys(rates.rates).length}`;
}

/**
 * Building an instance with all of mathjs is the costly step; keep one per rate set. An entry
 * holds the rates it was asked for first and builds its calculator on first use.
 */
const MAX_CALCULATORS = 4;
type CalculatorEntry = { rates: ExchangeRates | null; built?: Calculator };
const calculatorCache = new Map<string, CalculatorEntry>();

function calculatorEntry(rates: ExchangeRates | null): CalculatorEntry {
  const key = ratesKey(rates);
  let entry = calculatorCache.get(key);
  if (entry === undefined) {
    entry = { rates };
    calculatorCache.set(key, entry);
    if (calculatorCache.size > MAX_CALCULATORS) {
      calculatorCache.delete(calculatorCache.keys().next().value!);
    }
  }
  return entry;
}

const built = (entry: CalculatorEntry): Calculator => (entry.built ??= createCalculator(entry.rates));

/**
 * The context for one evaluation of a note or a table; a new record on every call. Its
 * calculator is built only when something reads it: a note without a single expression (the
 * empty note a first start opens, a page of plain text) never pays for building mathjs.
 */
export function calcContext(env: CalcEnv): CalcContext {
  const entry = calculatorEntry(env.rates);
  return {
    get evaluate() {
      return built(entry).evaluate;
    },
    get math() {
      return built(entry).math;
    },
    get currencies() {
      return built(entry).currencies;
    },
    now: localDateUtc(env.now),
    decimals: env.decimals ?? null,
  };
}

/**
 * Builds the calculator for these rates ahead of its first use, so that the first expression
 * typed after start does not wait for it.
 */
export function prepareCalculator(rates: ExchangeRates | null): void {
  if (engine !== null) built(calculatorEntry(rates));
}
