import { describe, expect, it } from "vitest";
import { lineCurrency, linesMentionForeignCurrency, mentionsForeignCurrency } from "./currency";

describe("mentionsForeignCurrency", () => {
  it.each([
    ["Rent: 500 €\nFood: 100 евро\n100 eur + 5 usd", false],
    ["SUM(1; 2) + MAX (3; 4)", false],
    ["10 EUR", false],
    ["", false],
    ["Рублёвка", false],
    ["РУБ", false],
    ["10 $", true],
    ["5 ₽", true],
    ["£3", true],
    ["100 USD", true],
    ["100USD", true],
    ["API limits", true],
    ["1000 + IVA", true],
    ["USD(", false],
    ["EURO", false],
    ["ABCD", false],
    ["500 рублей", true],
    ["10 долл.", true],
    ["доллары", true],
    ["20 руб", true],
    ["Рубль", false],
    ["трубка", false],
  ])("%j → %s", (text, expected) => {
    expect(mentionsForeignCurrency(text)).toBe(expected);
  });
});

describe("linesMentionForeignCurrency", () => {
  it.each([
    "10 USD",
    "10 USD\n(1)",
    "10 USD  \n\n   (1)",
    "10 USD\n\n1",
    "USD \n",
    "EUR\n(2)",
    "ROUND(1) GBP\n(",
    "a\n10 $\nb",
    "1 руб",
    "plain\nwords\n",
    "MAX\t\n\t(1; 2)",
  ])("agrees with the whole text for %j", (text) => {
    const lines = text.split("\n");
    const kinds = lines.map(lineCurrency);
    expect(linesMentionForeignCurrency(lines, (i) => kinds[i])).toBe(mentionsForeignCurrency(text));
  });
});
