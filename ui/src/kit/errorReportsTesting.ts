/** For tests of the error reports: a transport that keeps what it is given, and the consent switch. */
import { createTransport, flush } from "@sentry/browser";

const sent: string[] = [];

/** A transport for `setReportTransportForTests` that keeps each request's body. */
export const keepingTransport: Parameters<typeof import("./errorReports").setReportTransportForTests>[0] = (options) =>
  createTransport(options, async (request) => {
    sent.push(typeof request.body === "string" ? request.body : new TextDecoder().decode(request.body));
    return { statusCode: 200 };
  });

/** The events that reached the transport since the last call, as their exception values. */
export async function sentValues(): Promise<string[]> {
  await flush(2000);
  const values = sent.flatMap((body) =>
    body
      .split("\n")
      .filter((line) => line.includes('"exception"'))
      .map((line) => JSON.parse(line).exception.values[0].value as string),
  );
  sent.length = 0;
  return values;
}

/** Forgets what reached the transport. */
export function forgetSent(): void {
  sent.length = 0;
}

export const consent = (on: boolean) => localStorage.setItem("quillet:prefs", JSON.stringify({ sendErrorReports: on }));
