// Vitest's setup: the page loads the calculator's code after its first paint, tests calculate
// from their first line.
import { loadCalculator } from "./calculator";

await loadCalculator();
