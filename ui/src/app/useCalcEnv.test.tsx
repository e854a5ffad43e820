// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ExchangeRates } from "../calc";
import { currentPlatform } from "../platform/platform";
import { nextRatesMoment, useCalcEnv } from "./useCalcEnv";

const rates: ExchangeRates = { date: "2025-03-01", rates: { USD: 1.1 } };
const otherRates: ExchangeRates = { date: "2025-03-02", rates: { USD: 1.2 } };

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("nextRatesMoment", () => {
  const morning = new Date(2025, 2, 1, 9, 0);
  const prev = { now: morning, rates };

  it.each([
    ["same rates, same day", rates, new Date(2025, 2, 1, 23, 59), true],
    ["same rates, next day", rates, new Date(2025, 2, 2, 0, 1), false],
    ["new rates, same day", otherRates, new Date(2025, 2, 1, 10, 0), false],
    ["rates gone", null, new Date(2025, 2, 1, 10, 0), false],
  ] as const)("%s", (_name, next, now, kept) => {
    const moment = nextRatesMoment(prev, next, now);
    expect(moment === prev).toBe(kept);
    if (!kept) expect(moment).toEqual({ now, rates: next });
  });
});

describe("useCalcEnv", () => {
  it("keeps the same record across a focus that brings the same rates, and follows decimals", async () => {
    const load = vi.spyOn(currentPlatform(), "loadRates").mockResolvedValue(rates);
    const { result, rerender } = renderHook(({ decimals }) => useCalcEnv(decimals), {
      initialProps: { decimals: null as number | null },
    });
    await act(async () => {});
    const loaded = result.current;
    expect(loaded.rates).toBe(rates);
    expect(loaded.decimals).toBeNull();

    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(load).toHaveBeenCalledTimes(2);
    expect(result.current).toBe(loaded);

    rerender({ decimals: 2 });
    expect(result.current).not.toBe(loaded);
    expect(result.current).toMatchObject({ rates, decimals: 2 });

    load.mockResolvedValue(otherRates);
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(result.current.rates).toBe(otherRates);
  });
});
