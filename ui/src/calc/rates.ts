/**
 * The day's exchange rates (EUR as the base) from a public rate service, kept
 * in local storage for 12 hours; the last good answer stands in whenever the
 * network fails.
 */

/** The day's exchange rates, EUR as the base. */
export type ExchangeRates = {
  /** UTC calendar date (yyyy-mm-dd) of the service's last update of these rates. */
  date: string;
  /** Units of each currency per 1 EUR; codes are three capital Latin letters, values > 0. */
  rates: Record<string, number>;
};

/** What is kept under the storage key `rates`. */
export type StoredRates = { fetchedAt: number; rates: ExchangeRates };

/** The prefixed JSON storage of the platform (get gives null when nothing readable is stored). */
export type JsonStorage = {
  get(key: string): unknown;
  set(key: string, value: unknown): void;
};

/** Origin of the public rate service; the platform may pass another one. */
export const RATES_BASE_URL = "https://open.er-api.com";
export const RATES_PATH = "/v6/latest/EUR";
export const RATES_STORAGE_KEY = "rates";
/** Stored rates younger than this are used without asking the service. */
export const RATES_FRESH_MS = 12 * 60 * 60 * 1000;
export const RATES_TIMEOUT_MS = 8000;

export type RatesLoaderOptions = {
  storage: JsonStorage;
  baseUrl?: string;
  fetch?: typeof fetch;
  /** Current time in milliseconds since the epoch. */
  clock?: () => number;
  timeoutMs?: number;
};

const CODE = /^[A-Z]{3}$/;
const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

const isRecord = (x: unknown): x is Record<string, unknown> => typeof x === "object" && x !== null && !Array.isArray(x);

/** Keeps the entries with a proper code and a positive finite rate; drops the rest silently. */
function validEntries(rates: Record<string, unknown>): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [code, rate] of Object.entries(rates)) {
    if (CODE.test(code) && typeof rate === "number" && Number.isFinite(rate) && rate > 0) out[code] = rate;
  }
  return out;
}

/** The service's answer as rates, or null when it is not a successful answer of the expected form. */
export function validateRates(answer: unknown): ExchangeRates | null {
  if (!isRecord(answer)) return null;
  const { result, time_last_update_unix: updated, rates } = answer;
  if (result !== "success" || typeof updated !== "number" || !isRecord(rates)) return null;
  const time = new Date(updated * 1000);
  if (Number.isNaN(time.getTime())) return null;
  const date = time.toISOString().slice(0, 10);
  if (!ISO_DAY.test(date)) return null;
  return { date, rates: validEntries(rates) };
}

/**
 * A stored record, checked again: storage is shared with everything else of
 * the web view, so a record of another form counts as none.
 */
export function readStoredRates(value: unknown): StoredRates | null {
  if (!isRecord(value) || typeof value.fetchedAt !== "number" || !Number.isFinite(value.fetchedAt)) return null;
  const rates = value.rates;
  if (!isRecord(rates) || typeof rates.date !== "string" || !ISO_DAY.test(rates.date) || !isRecord(rates.rates)) {
    return null;
  }
  return { fetchedAt: value.fetchedAt, rates: { date: rates.date, rates: validEntries(rates.rates) } };
}

/**
 * Makes the `loadRates` of one window: resolves to the day's rates or null and
 * never fails. Calls while a load is running share it; a rate set with the same
 * date and code count as the one returned before comes back as that very object,
 * so the calculation environment and its caches stay as they are.
 */
export function createRatesLoader(options: RatesLoaderOptions): () => Promise<ExchangeRates | null> {
  const { storage, baseUrl = RATES_BASE_URL, timeoutMs = RATES_TIMEOUT_MS } = options;
  const doFetch = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const clock = options.clock ?? Date.now;
  const url = baseUrl.replace(/\/+$/, "") + RATES_PATH;
  let last: ExchangeRates | null = null;
  let pending: Promise<ExchangeRates | null> | null = null;

  function keepRatesIdentity(rates: ExchangeRates): ExchangeRates {
    if (
      last !== null &&
      last.date === rates.date &&
      Object.keys(last.rates).length === Object.keys(rates.rates).length
    ) {
      return last;
    }
    last = rates;
    return rates;
  }

  async function request(): Promise<ExchangeRates> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    try {
      const response = await doFetch(url, { signal: controller.signal });
      if (response.status < 200 || response.status > 299) throw new Error(`HTTP ${response.status}`);
      const rates = validateRates(await response.json());
      if (rates === null) throw new Error("unexpected rates format");
      return rates;
    } finally {
      clearTimeout(timer);
    }
  }

  async function load(): Promise<ExchangeRates | null> {
    let stored: StoredRates | null = null;
    try {
      stored = readStoredRates(storage.get(RATES_STORAGE_KEY));
    } catch {
      // Unreadable storage is the same as nothing stored.
    }
    if (stored !== null && clock() - stored.fetchedAt < RATES_FRESH_MS) return keepRatesIdentity(stored.rates);
    try {
      const rates = await request();
      try {
        storage.set(RATES_STORAGE_KEY, { fetchedAt: clock(), rates } satisfies StoredRates);
      } catch {
        // A failed write only costs a request next time.
      }
      return keepRatesIdentity(rates);
    } catch {
      return stored === null ? null : keepRatesIdentity(stored.rates);
    }
  }

  return function loadRates() {
    if (pending === null) {
      const current = load();
      pending = current;
      void current.finally(() => {
        if (pending === current) pending = null;
      });
    }
    return pending;
  };
}
