import type { ExchangeRates } from "./platformTypes";

// TODO(rates): the calculator's rate loader (ui/src/calc/rates.ts) is the body of this member;
// until it is wired here, no rates are available and currency lines show no result.
export async function loadRates(): Promise<ExchangeRates | null> {
  return null;
}
