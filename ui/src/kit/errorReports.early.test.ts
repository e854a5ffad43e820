// @vitest-environment jsdom
// The report library loads at the first consent; what goes wrong before that waits for it. Each
// test starts from a window that has not loaded the library yet.
import { beforeEach, expect, it, vi } from "vitest";

import { consent, forgetSent, keepingTransport, sentValues } from "./errorReportsTesting";

type Reports = typeof import("./errorReports");

async function freshReports(): Promise<Reports> {
  vi.resetModules();
  const reports = await import("./errorReports");
  reports.setReportTransportForTests(keepingTransport);
  return reports;
}

/** An error that nothing caught, as the page's window sees it. */
function uncaught(target: EventTarget, message: string): void {
  target.dispatchEvent(Object.assign(new Event("error"), { error: new Error(message), message }));
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  forgetSent();
});

it("errors met before the answer or while the library loads are sent once it has loaded, each once", async () => {
  const reports = await freshReports();
  const early = new EventTarget();
  reports.catchEarlyErrors(early);
  consent(true);
  reports.reportError(new Error("before the answer"));
  uncaught(early, "uncaught before the answer");
  reports.rootErrorHandler(new Error("render before the answer"), { componentStack: "\n    at Root" });
  reports.setErrorReporting(true, "0.6.0");
  reports.reportError(new Error("while loading"));
  await reports.errorReportingReady();
  expect((await sentValues()).sort()).toEqual(
    ["before the answer", "render before the answer", "uncaught before the answer", "while loading"].sort(),
  );
  // The library watches for itself from now on: the early listener is gone.
  uncaught(early, "after the load");
  reports.reportError(new Error("after the load, reported"));
  expect(await sentValues()).toEqual(["after the load, reported"]);
});

it("a no drops what waited, and nothing met meanwhile is kept for a later yes", async () => {
  const reports = await freshReports();
  const early = new EventTarget();
  reports.catchEarlyErrors(early);
  consent(false);
  reports.reportError(new Error("before the answer"));
  uncaught(early, "uncaught before the answer");
  reports.setErrorReporting(false, "0.6.0");
  reports.reportError(new Error("after the no"));
  uncaught(early, "uncaught after the no");
  consent(true);
  reports.setErrorReporting(true, "0.6.0");
  await reports.errorReportingReady();
  expect(await sentValues()).toEqual([]);
  reports.reportError(new Error("after the yes"));
  expect(await sentValues()).toEqual(["after the yes"]);
});

it("keeps at most its limit of errors while the library is still to come", async () => {
  const reports = await freshReports();
  consent(true);
  for (let i = 0; i < reports.WAITING_LIMIT + 5; i++) reports.reportError(new Error(`e${i}`));
  reports.setErrorReporting(true, "0.6.0");
  await reports.errorReportingReady();
  const values = await sentValues();
  expect(values).toHaveLength(reports.WAITING_LIMIT);
  expect(values).toContain("e0");
  expect(values).not.toContain(`e${reports.WAITING_LIMIT}`);
});
