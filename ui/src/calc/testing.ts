/** Environments and a compact view of results for the calculator's tests. */
import type { ExchangeRates } from "./rates";
import type { CalcEnv, LineResult } from "./types";

export const testRates: ExchangeRates = {
  date: "2026-03-14",
  rates: { EUR: 1, USD: 1.25, RUB: 100, GBP: 0.8, CHF: 0.95 },
};

export function env(decimals: number | null = null, rates: ExchangeRates | null = null): CalcEnv {
  return { now: new Date(2026, 2, 15, 12, 0), rates, decimals };
}

/** A value as its display text, an error as "!code", text as null. */
export function shown(result: LineResult): string | null {
  if (result.kind === "value") return result.value;
  if (result.kind === "error") return "!" + result.code;
  return null;
}

/** Display texts use no-break spaces between groups; tests write them as "_". */
export const nb = (text: string) => text.replaceAll("_", "\u00a0");
