/**
 * The Russian plural form that agrees with a count: 1 день, 3 дня, 5 дней.
 * Shared by the day counts of the calculator and by the Russian dictionary.
 */
export function russianPlural(n: number, one: string, few: string, many: string): string {
  const r = Math.abs(n) % 100;
  const d = r % 10;
  if (r > 10 && r < 20) return many;
  if (d === 1) return one;
  if (d >= 2 && d <= 4) return few;
  return many;
}
