import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  createRatesLoader,
  readStoredRates,
  RATES_FRESH_MS,
  validateRates,
  type ExchangeRates,
  type JsonStorage,
} from "./rates";

// 2025-12-14 23:30 UTC: already the 15th east of UTC.
const UPDATED = Date.UTC(2025, 11, 14, 23, 30) / 1000;
const answer = (rates: Record<string, unknown> = { USD: 1.1, RUB: 95 }) => ({
  result: "success",
  time_last_update_unix: UPDATED,
  rates,
});

/** What the fake rate service does with the next requests. */
type Behaviour = (res: ServerResponse) => void;
const json =
  (body: unknown, status = 200): Behaviour =>
  (res) => {
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify(body));
  };
const hang: Behaviour = () => {
  // Never answers; the loader's time-out must end the wait.
};

let server: Server;
let baseUrl: string;
let behaviour: Behaviour;
let requests: string[];

beforeAll(async () => {
  server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    behaviour(res);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  baseUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
});
afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});
beforeEach(() => {
  behaviour = json(answer());
  requests = [];
});

function memoryStorage(initial?: unknown): JsonStorage & { data: Map<string, unknown> } {
  const data = new Map<string, unknown>();
  if (initial !== undefined) data.set("rates", initial);
  return {
    data,
    get: (key) => (data.has(key) ? structuredClone(data.get(key)) : null),
    set: (key, value) => void data.set(key, structuredClone(value)),
  };
}

const NOW = Date.UTC(2026, 0, 10, 12);
const STORED_RATES: ExchangeRates = { date: "2026-01-09", rates: { USD: 1.2, GBP: 0.85 } };
const stored = (age: number) => ({ fetchedAt: NOW - age, rates: STORED_RATES });
const loader = (storage: JsonStorage, timeoutMs = 8000) =>
  createRatesLoader({ storage, baseUrl, clock: () => NOW, timeoutMs });

describe("loadRates", () => {
  it("fetches, validates and stores the rates when nothing is stored", async () => {
    const storage = memoryStorage();
    const rates = await loader(storage)();
    expect(requests).toEqual(["GET /v6/latest/EUR"]);
    expect(rates).toEqual({ date: "2025-12-14", rates: { USD: 1.1, RUB: 95 } });
    expect(storage.data.get("rates")).toEqual({ fetchedAt: NOW, rates });
  });

  it.each([
    ["11 h 59 min old", RATES_FRESH_MS - 60_000, 0],
    ["exactly 12 h old", RATES_FRESH_MS, 1],
    ["older", RATES_FRESH_MS * 3, 1],
    ["from the future (clock set back)", -RATES_FRESH_MS * 5, 0],
  ])("asks the service for stored rates %s: %i request(s)", async (_, age, count) => {
    await loader(memoryStorage(stored(age)))();
    expect(requests.length).toBe(count);
  });

  it.each<[string, Behaviour]>([
    ["HTTP 500", json(answer(), 500)],
    ["HTTP 404", json(answer(), 404)],
    ["garbage", (res) => res.end("<html>not json")],
    ["a refused answer", json({ ...answer(), result: "error" })],
    ["a hang past the time-out", hang],
  ])("falls back on %s", async (_, failure) => {
    behaviour = failure;
    expect(await loader(memoryStorage(), 200)()).toBeNull();
    const storage = memoryStorage(stored(RATES_FRESH_MS * 10));
    expect(await loader(storage, 200)()).toEqual(STORED_RATES);
    expect(storage.data.get("rates")).toEqual(stored(RATES_FRESH_MS * 10));
  });

  it("falls back when the service cannot be reached", async () => {
    const load = createRatesLoader({
      storage: memoryStorage(stored(RATES_FRESH_MS)),
      baseUrl: "http://127.0.0.1:1",
      clock: () => NOW,
    });
    expect(await load()).toEqual(STORED_RATES);
  });

  /** A loader whose clock moves past the freshness period before every call. */
  function staleOnEveryCall() {
    let now = NOW;
    const load = createRatesLoader({ storage: memoryStorage(), baseUrl, clock: () => now });
    return () => {
      now += RATES_FRESH_MS;
      return load();
    };
  }

  it("lets callers during a load share one request and one object", async () => {
    const load = staleOnEveryCall();
    const [a, b] = await Promise.all([load(), load()]);
    expect(requests.length).toBe(1);
    expect(a).not.toBeNull();
    expect(b).toBe(a);
    await load(); // the finished load is forgotten: a new call asks again
    expect(requests.length).toBe(2);
  });

  it("returns the earlier object for a rate set with the same date and code count", async () => {
    const load = staleOnEveryCall();
    const first = await load();
    behaviour = json(answer({ USD: 2, RUB: 3 }));
    expect(await load()).toBe(first);
    expect(requests.length).toBe(2);
    behaviour = json(answer({ USD: 2, RUB: 3, GBP: 4 }));
    const third = await load();
    expect(third).not.toBe(first);
    expect(third?.rates.GBP).toBe(4);
  });

  it.each([
    ["a text", "garbage"],
    ["no time", { rates: STORED_RATES }],
    ["a bad date", { fetchedAt: NOW, rates: { date: "yesterday", rates: { USD: 1 } } }],
    ["rates that are no record", { fetchedAt: NOW, rates: { date: "2026-01-09", rates: [1, 2] } }],
  ])("treats a stored record with %s as none", async (_, record) => {
    behaviour = json({}, 503);
    expect(await loader(memoryStorage(record))()).toBeNull();
    expect(requests.length).toBe(1);
  });

  it("validates stored rates again before using them", async () => {
    const record = { fetchedAt: NOW, rates: { date: "2026-01-09", rates: { USD: 1.2, usd: 1, XXX: -1, YYY: "2" } } };
    expect(await loader(memoryStorage(record))()).toEqual({ date: "2026-01-09", rates: { USD: 1.2 } });
    expect(requests.length).toBe(0);
  });

  it("ignores a failing storage", async () => {
    const storage: JsonStorage = {
      get: () => {
        throw new Error("denied");
      },
      set: () => {
        throw new Error("full");
      },
    };
    expect((await loader(storage)())?.date).toBe("2025-12-14");
  });
});

describe("validateRates", () => {
  it.each([
    ["null", null],
    ["a list", [answer()]],
    ["result other than success", { ...answer(), result: "error" }],
    ["no update time", { result: "success", rates: {} }],
    ["an update time that is text", { ...answer(), time_last_update_unix: "1765755000" }],
    ["rates that are no object", { ...answer(), rates: "USD" }],
    ["no rates", { result: "success", time_last_update_unix: UPDATED }],
    ["an update time beyond the calendar", { ...answer(), time_last_update_unix: 1e16 }],
  ])("rejects an answer with %s", (_, value) => {
    expect(validateRates(value)).toBeNull();
  });

  it("keeps only well-formed entries", () => {
    const rates = validateRates(
      answer({ USD: 1.1, usd: 1, US1: 2, CHF: 0, JPY: "160", GBP: 0.8, EUR: 1, AB: 3, ABCD: 3 }),
    );
    expect(rates).toEqual({ date: "2025-12-14", rates: { USD: 1.1, GBP: 0.8, EUR: 1 } });
    expect(validateRates(answer({ usd: 1 }))).toEqual({ date: "2025-12-14", rates: {} });
  });

  it("reads a record of its own form back", () => {
    expect(readStoredRates({ fetchedAt: 5, rates: STORED_RATES })).toEqual({ fetchedAt: 5, rates: STORED_RATES });
  });
});
