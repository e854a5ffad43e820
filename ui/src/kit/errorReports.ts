/**
 * Error reports: sent only while the user agrees, set up once per window at the
 * first consent, and scrubbed before anything leaves (see scrub.ts).
 */
import { captureException, init, type BrowserOptions, type ErrorEvent } from "@sentry/browser";
import { reactErrorHandler } from "@sentry/react";
import type { ErrorInfo } from "react";
import { loadPrefs } from "../model/settings/prefs";
import { scrubEvent } from "./scrub";

/** The report address, a setting of the build (QUILLET_REPORTS_DSN). */
export const REPORTS_DSN: string = __QUILLET_REPORTS_DSN__;

/** Integrations that would collect what the user did, or count sessions. */
const LEFT_OUT_INTEGRATIONS = new Set(["Breadcrumbs", "BrowserSession"]);

let enabled = false;
let setUp = false;
let transport: BrowserOptions["transport"];

/**
 * Whether an event may leave now: reports are on in this window and still on in
 * the stored preferences, which another window may have turned off meanwhile.
 */
function maySend(): boolean {
  return enabled && loadPrefs().sendErrorReports;
}

/** The SDK's options; the release is fixed from the version known at set-up. */
export function errorReportOptions(version: string | null): BrowserOptions {
  return {
    dsn: REPORTS_DSN,
    ...(version !== null ? { release: `quillet@${version}` } : {}),
    environment: "production",
    sendDefaultPii: false,
    maxBreadcrumbs: 0,
    // Without this the SDK sends counts of dropped events when the page is hidden,
    // even after the user turned reports off.
    sendClientReports: false,
    integrations: (defaults) => defaults.filter((i) => !LEFT_OUT_INTEGRATIONS.has(i.name)),
    beforeSend: (event: ErrorEvent) => (maySend() ? scrubEvent(event) : null),
    ...(transport ? { transport } : {}),
  };
}

/** Turns reports on or off in this window; the first time on sets the SDK up. */
export function setErrorReporting(on: boolean, version: string | null): void {
  enabled = on;
  if (!on || setUp) return;
  setUp = true;
  init(errorReportOptions(version));
}

/** Writes the error to the console and, while reports are on, reports it. Never throws. */
export function reportError(error: unknown): void {
  try {
    console.error(error);
    if (enabled) captureException(error);
  } catch {
    // Reporting must never add a failure of its own.
  }
}

/** Handler of render errors that escape every component: captured as handled, then logged. */
export const rootErrorHandler: (error: unknown, info: ErrorInfo) => void = reactErrorHandler((error, info) =>
  console.error("render error:", error, info.componentStack),
);

/** Tests: the transport the SDK sends through when it is set up next. */
export function setReportTransportForTests(make: BrowserOptions["transport"]): void {
  transport = make;
}
