import { russianPlural } from "../../../calc/plural";

/**
 * The Russian word form for a count. A fraction always takes the genitive singular,
 * which is the "few" form (1,5 заметки); whole numbers follow the plural rule.
 */
export function russianCountWord(n: number, one: string, few: string, many: string): string {
  return Number.isInteger(n) ? russianPlural(n, one, few, many) : few;
}
