/**
 * Date cases whose outcome must not depend on the machine's time zone. Each
 * zone's test file sets TZ before these run, so one run checks one zone.
 */
import { afterAll, describe, expect, it } from "vitest";
import { evaluateNote } from "./note";
import { shown } from "./testing";

export function timeZoneCases(zone: string): void {
  const previous = process.env.TZ;
  process.env.TZ = zone;
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });

  describe(`dates in ${zone}`, () => {
    it("runs in the zone it names", () => {
      expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(zone);
    });

    it.each([
      [new Date(2026, 2, 15, 23, 30), "late evening"],
      [new Date(2026, 2, 15, 0, 10), "just after midnight"],
    ])("takes today from the local calendar date (%s, %s)", (now) => {
      const note = [
        "today",
        "yesterday",
        "tomorrow - 01.03.2026",
        "01.03.2026 <!--#1-->",
        "{@1} + 2 weeks",
        "today + 1 month",
        "дней между 01.01.2026 и 01.03.2026",
      ].join("\n");
      const results = evaluateNote(note, { now, rates: null, decimals: null }).results.map(shown);
      expect(results).toEqual([
        "15.03.2026, вс",
        "14.03.2026, сб",
        "15 дней",
        "01.03.2026, вс",
        "15.03.2026, вс",
        "15.04.2026, ср",
        "59 дней",
      ]);
    });
  });
}
