import { describe, expect, it } from "vitest";
import {
  addMonths,
  formatDate,
  formatDayCount,
  mayBeDateExpression,
  parseDateExpression,
  relativeDateWords,
  type DateExpressionResult,
} from "./dates";

const TODAY = new Date(Date.UTC(2026, 2, 15)); // 15.03.2026, a Sunday
const utc = (y: number, m: number, d: number) => new Date(Date.UTC(y, m - 1, d));

/** A result as a short text: "date 25.03.2026", "days 206", "invalid" or "none". */
function read(r: DateExpressionResult | null): string {
  if (r === null) return "none";
  if (r.kind === "invalid") return "invalid";
  if (r.kind === "days") return `days ${r.value}`;
  return `date ${formatDate(r.value).slice(0, 10)}`;
}

const parse = (expr: string, scope: Record<string, unknown> = {}) => read(parseDateExpression(expr, TODAY, scope));

describe("parseDateExpression", () => {
  it.each([
    ["15.03", "none"],
    ["15.03.2026", "date 15.03.2026"],
    ["15.03.26", "date 15.03.2026"],
    ["2026-03-15", "date 15.03.2026"],
    ["  1.5.2026  ", "date 01.05.2026"],
    ["31.02.2026", "invalid"],
    ["31.02.2026 + 5", "invalid"],
    ["SUM(29.02.2025; 1)", "invalid"],
    ["2026-13-01", "invalid"],
    ["0.1.2026", "invalid"],
    ["31.02", "none"],
    ["15.03 - 10.03", "none"],
    ["15.03 * 2", "none"],
    ["15.03 + 2", "none"],
    ["15.03 + 10 d", "date 25.03.2026"],
    ["1.5 + 2 m", "date 01.07.2026"],
    ["15.03.2026 - 10.03", "days 5"],
    ["today - 15.03", "days 0"],
    ["today - 01.01", "days 73"],
    ["04.10.2026 - 12.03.2026", "days 206"],
    ["12.03.2026 - 04.10.2026", "days -206"],
    ["10.05.2026-01.05.2026", "days 9"],
    ["2026-03-15 - 2026-03-10", "days 5"],
    ["04.10.2026 – 12.03.2026", "none"],
    ["today + 90 days", "date 13.06.2026"],
    ["Today", "date 15.03.2026"],
    ["TODAY - 1 day", "date 14.03.2026"],
    ["Сегодня + 2 недели", "date 29.03.2026"],
    ["завтра", "date 16.03.2026"],
    ["yesterday", "date 14.03.2026"],
    ["todays", "none"],
    ["today + 1", "none"],
    ["today + 1.5 days", "none"],
    ["today + 1 день + 1 нед. - 1 мес + 1 год", "date 23.02.2027"],
    ["today + 2 W", "date 29.03.2026"],
    ["today + 3 лет", "date 15.03.2029"],
    ["today + 1 г.", "date 15.03.2027"],
    ["today + 1 y + 2 months", "date 15.05.2027"],
    ["31.01.2026 + 1 month", "date 28.02.2026"],
    ["31.01.2026 + 1 month + 1 month", "date 28.03.2026"],
    ["29.02.2024 + 1 year", "date 28.02.2025"],
    ["31.03.2026 - 1 m", "date 28.02.2026"],
    ["15.01.2026 - 13 m", "date 15.12.2024"],
    ["today + 99999999999 days", "none"],
    ["дней от 01.03.2026 до 01.01.2026", "days 59"],
    ["дней между 01.01.2026 и 01.03.2026", "days 59"],
    ["Days between today and 25.03", "days 10"],
    ["days from 01.01.2026 to 31.02", "none"],
    ["prev + 2 weeks", "none"],
    ["15.03.2026 + 1", "none"],
  ])("%s → %s", (expr, expected) => {
    expect(parse(expr)).toBe(expected);
  });

  it("accepts references whose value is a date", () => {
    const scope = { ref_c: utc(2026, 4, 1), ref_d: utc(2026, 3, 1), ref_e: 5 };
    expect(parse("ref_c + 2 weeks", scope)).toBe("date 15.04.2026");
    expect(parse("REF_C - ref_d", scope)).toBe("days 31");
    expect(parse("ref_c", scope)).toBe("date 01.04.2026");
    expect(parse("ref_e + 2 weeks", scope)).toBe("none");
    expect(parse("ref_x - ref_d", scope)).toBe("none");
  });
});

describe("mayBeDateExpression", () => {
  it.each<[string, boolean]>([
    ["15.03.2026", true],
    ["31.02.2026 + 5", true],
    ["SUM(29.02.2025; 1)", true],
    ["today + 90 days", true],
    ["дней между 01.01.2026 и 01.03.2026", true],
    ["15.03 + 10 d", true],
    ["ref_c - ref_d", true],
    [" ref_c ", true],
    ["ref_e + 2 weeks", true],
    ["2 + 2", false],
    ["1.5 * 2", false],
    ["ref_ba * 2", false],
    ["SUM(cell_a; cell_b) * 2", false],
    ["100 EUR + 5%", false],
  ])("%s → %s", (expr, expected) => {
    expect(mayBeDateExpression(expr)).toBe(expected);
    // Whatever the day and the scope, a text it turns down is no date expression.
    if (!expected) expect(parse(expr, { ref_ba: utc(2026, 4, 1) })).toBe("none");
  });
});

describe("addMonths", () => {
  it.each([
    [utc(2026, 12, 31), 2, "28.02.2027"],
    [utc(2026, 1, 31), -2, "30.11.2025"],
    [utc(2024, 2, 29), 48, "29.02.2028"],
  ])("%s + %i months → %s", (date, k, expected) => {
    expect(formatDate(addMonths(date, k)).slice(0, 10)).toBe(expected);
  });
});

describe("display", () => {
  it("writes dates with the UTC weekday", () => {
    expect(formatDate(utc(2026, 3, 15))).toBe("15.03.2026, вс");
    expect(formatDate(utc(2026, 3, 1))).toBe("01.03.2026, вс");
    expect(formatDate(utc(2026, 3, 20))).toBe("20.03.2026, пт");
  });

  it.each([
    [1, "1 день"],
    [2, "2 дня"],
    [5, "5 дней"],
    [11, "11 дней"],
    [21, "21 день"],
    [111, "111 дней"],
    [0, "0 дней"],
    [-21, "-21 день"],
    [206, "206 дней"],
  ])("%i → %s", (n, text) => {
    expect(formatDayCount(n)).toBe(text);
  });
});

describe("relativeDateWords", () => {
  it.each([
    ["today", true],
    ["Сегодня", true],
    ["до завтра", true],
    ["YESTERDAY", true],
    ["todays", false],
    ["сегодняшний", false],
    ["milk", false],
  ])("%s → %s", (text, expected) => {
    expect(relativeDateWords.test(text)).toBe(expected);
  });
});
