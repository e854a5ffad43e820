import { createRatesLoader } from "../calc/rates";
import { localJsonStorage } from "../model/settings/jsonStorage";

/**
 * The day's exchange rates: one loader for the page, shared by both platform implementations, so
 * overlapping calls from the window roots share one request and one stored copy.
 */
export const loadRates = createRatesLoader({ storage: localJsonStorage });
