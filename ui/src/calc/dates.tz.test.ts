import { afterAll, describe, expect, it } from "vitest";
import { calcContext } from "./calculator";
import { formatDate, localDateUtc, parseDateExpression } from "./dates";
import { validateRates } from "./rates";

// Node reads process.env.TZ afresh whenever it is assigned, so one file can walk
// through zones on both sides of UTC.
/** Zone → its offset from UTC in minutes in March 2026 (as getTimezoneOffset gives it). */
const OFFSETS: Record<string, number> = {
  UTC: 0,
  "Pacific/Kiritimati": -840,
  "America/Los_Angeles": 420,
  "Pacific/Pago_Pago": 660,
};
const ZONES = Object.keys(OFFSETS);
const original = process.env.TZ;
afterAll(() => {
  if (original === undefined) delete process.env.TZ;
  else process.env.TZ = original;
});

describe.each(ZONES)("in %s", (zone) => {
  it.each([
    [23, 30],
    [0, 10],
    [12, 0],
  ])("at %i:%i local time on 15.03.2026 today is 15.03.2026", (hour, minute) => {
    process.env.TZ = zone;
    const now = new Date(2026, 2, 15, hour, minute);
    expect(now.getTimezoneOffset()).toBe(OFFSETS[zone]);
    expect(localDateUtc(now).toISOString()).toBe("2026-03-15T00:00:00.000Z");
    const today = calcContext({ now, rates: null }).now;
    const result = parseDateExpression("today + 1 day", today);
    expect(result?.kind === "date" && formatDate(result.value)).toBe("16.03.2026, пн");
  });

  it("does not let a daylight-saving change move a day count", () => {
    process.env.TZ = zone;
    const today = localDateUtc(new Date(2026, 2, 1, 23, 30));
    expect(parseDateExpression("04.10.2026 - 12.03.2026", today)).toEqual({ kind: "days", value: 206 });
    expect(parseDateExpression("today + 30 days", today)).toEqual({
      kind: "date",
      value: new Date(Date.UTC(2026, 2, 31)),
    });
  });

  it("dates the rates by the UTC day of their update", () => {
    process.env.TZ = zone;
    const updated = Date.UTC(2025, 11, 14, 23, 30) / 1000;
    expect(validateRates({ result: "success", time_last_update_unix: updated, rates: {} })?.date).toBe("2025-12-14");
  });
});
