import { useEffect, useMemo, useState } from "react";
import type { CalcEnv, ExchangeRates } from "../calc";
import { currentPlatform } from "../platform/platform";

/** The part of the environment that the rates loader and the clock move. */
export interface RatesMoment {
  now: Date;
  rates: ExchangeRates | null;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/**
 * The moment after the rates loader answered at `now`: the old one itself while
 * the rates object and the local day are unchanged, so nothing re-evaluates.
 */
export function nextRatesMoment(prev: RatesMoment, rates: ExchangeRates | null, now: Date): RatesMoment {
  if (rates === prev.rates && sameLocalDay(now, prev.now)) return prev;
  return { now, rates };
}

/**
 * The window's `CalcEnv`: rates loaded at mount and on every window focus; the
 * same record as long as the day, the rates object and `decimals` stay.
 */
export function useCalcEnv(decimals: number | null): CalcEnv {
  const [moment, setMoment] = useState<RatesMoment>(() => ({ now: new Date(), rates: null }));

  useEffect(() => {
    let mounted = true;
    const load = () => {
      currentPlatform()
        .loadRates()
        .then((rates) => {
          if (mounted) setMoment((prev) => nextRatesMoment(prev, rates, new Date()));
        })
        .catch(() => undefined);
    };
    load();
    window.addEventListener("focus", load);
    return () => {
      mounted = false;
      window.removeEventListener("focus", load);
    };
  }, []);

  return useMemo(() => ({ now: moment.now, rates: moment.rates, decimals }), [moment, decimals]);
}
