import { useEffect, useState } from "react";
import { calculatorLoaded, loadCalculator, onCalculatorLoaded } from "../calc/calculator";
import { reportError } from "./errorReports";

/**
 * The moment the page's calculator code has loaded, as a performance mark: from then on results
 * are shown as soon as an expression is typed. Tests that type at once wait for it.
 */
export const CALCULATOR_READY = "quillet-calculator-ready";

function markCalculatorReady(): void {
  if (typeof performance === "undefined" || performance.getEntriesByName(CALCULATOR_READY).length > 0) return;
  performance.mark(CALCULATOR_READY);
}

/**
 * Starts loading the calculator's code once the frame being prepared has been painted, so a
 * window shows its first frame without parsing mathjs. A failed load is reported; the next
 * window (or the next call) tries again.
 */
export function loadCalculatorAfterPaint(): void {
  if (calculatorLoaded()) return;
  const load = () => void loadCalculator().then(markCalculatorReady, reportError);
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(load, 0));
  else setTimeout(load, 0);
}

/**
 * Whether the calculator's code has loaded. Loads it after the first paint and renders again
 * once it has: put it among the inputs of whatever calculates.
 */
export function useCalculatorLoaded(): boolean {
  const [loaded, setLoaded] = useState(calculatorLoaded);
  useEffect(() => {
    if (calculatorLoaded()) {
      setLoaded(true);
      return;
    }
    const stop = onCalculatorLoaded(() => setLoaded(true));
    loadCalculatorAfterPaint();
    return stop;
  }, []);
  return loaded;
}
