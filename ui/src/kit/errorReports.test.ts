// @vitest-environment jsdom
import { getClient } from "@sentry/browser";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  errorReportingReady,
  errorReportOptions,
  REPORTS_DSN,
  reportError,
  setErrorReporting,
  setReportTransportForTests,
} from "./errorReports";
import { consent, keepingTransport, sentValues } from "./errorReportsTesting";

beforeAll(() => {
  setReportTransportForTests(keepingTransport);
});
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("error reports", () => {
  it("have the agreed options", () => {
    const options = errorReportOptions("0.6.0");
    expect(options).toMatchObject({
      dsn: REPORTS_DSN,
      release: "quillet@0.6.0",
      environment: "production",
      sendDefaultPii: false,
      maxBreadcrumbs: 0,
      sendClientReports: false,
    });
    expect(REPORTS_DSN).toMatch(/^https:\/\/[0-9a-f]{32}@[^/]+\/\d{16}$/);
    expect("release" in errorReportOptions(null)).toBe(false);
    const names = (list: { name: string }[]) => list.map((i) => i.name);
    const integrations = options.integrations as (d: { name: string }[]) => { name: string }[];
    expect(
      names(integrations([{ name: "Breadcrumbs" }, { name: "GlobalHandlers" }, { name: "BrowserSession" }])),
    ).toEqual(["GlobalHandlers"]);
  });

  it("send nothing and set nothing up before consent", async () => {
    consent(false);
    setErrorReporting(false, "0.6.0");
    reportError(new Error("before"));
    expect(getClient()).toBeUndefined();
    expect(await sentValues()).toEqual([]);
    expect(console.error).toHaveBeenCalled();
  });

  it("once on, send scrubbed errors; off again, send nothing; on again, no second set-up", async () => {
    consent(true);
    setErrorReporting(true, "0.6.0");
    await errorReportingReady();
    const client = getClient();
    expect(client?.getOptions().release).toBe("quillet@0.6.0");
    reportError(new Error('open "/home/anna/Quillet/Plan.md": failed at /home/anna/x'));
    expect(await sentValues()).toEqual(["open …: failed at ~/x"]);

    consent(false);
    setErrorReporting(false, "0.6.0");
    reportError(new Error("after off"));
    client?.captureException(new Error("straight to the SDK"));
    expect(await sentValues()).toEqual([]);

    consent(true);
    setErrorReporting(true, "0.7.0");
    await errorReportingReady();
    expect(getClient()).toBe(client);
    expect(client?.getOptions().release).toBe("quillet@0.6.0");
    reportError(new Error("again"));
    expect(await sentValues()).toEqual(["again"]);
  });

  it("stop as soon as another window turns them off in the stored preferences", async () => {
    consent(true);
    setErrorReporting(true, "0.6.0");
    consent(false);
    reportError(new Error("after another window said no"));
    expect(await sentValues()).toEqual([]);
  });

  it("never throw from reportError", () => {
    consent(true);
    setErrorReporting(true, "0.6.0");
    vi.mocked(console.error).mockImplementation(() => {
      throw new Error("console gone");
    });
    expect(() => reportError(new Error("x"))).not.toThrow();
  });
});
