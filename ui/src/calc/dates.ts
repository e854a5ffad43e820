/** 00:00 UTC of the local calendar date of a time; dates are kept and shown in UTC from then on. */
export function localDateUtc(time: Date | number): Date {
  const t = new Date(time);
  return new Date(Date.UTC(t.getFullYear(), t.getMonth(), t.getDate()));
}
