/** The day's exchange rates, EUR as the base. */
export type ExchangeRates = {
  /** UTC calendar date (yyyy-mm-dd) of the service's last update of these rates. */
  date: string;
  /** Units of each currency per 1 EUR; codes are three capital Latin letters, values > 0. */
  rates: Record<string, number>;
};
