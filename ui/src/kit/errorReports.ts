/**
 * Error reports: sent only while the user agrees, set up once per window at the
 * first consent, and scrubbed before anything leaves (see scrub.ts). The report
 * library is a chunk of its own, loaded at that first consent, so a window starts
 * without it; what goes wrong before it has loaded waits and is reported then.
 */
import type { BrowserOptions, ErrorEvent } from "@sentry/browser";
import type { ErrorInfo } from "react";
import { loadPrefs } from "../model/settings/prefs";
import { scrubEvent } from "./scrub";

type Sdk = typeof import("./errorReportsSdk");

/** The report address, a setting of the build (QUILLET_REPORTS_DSN). */
export const REPORTS_DSN: string = __QUILLET_REPORTS_DSN__;

/** Integrations that would collect what the user did, or count sessions. */
const LEFT_OUT_INTEGRATIONS = new Set(["Breadcrumbs", "BrowserSession"]);

/** At most this many errors wait for the library; later ones are only written to the console. */
export const WAITING_LIMIT = 50;

let enabled = false;
/** Whether the window has been told yet whether reports are on. */
let decided = false;
let sdk: Sdk | null = null;
let loading: Promise<void> | null = null;
let transport: BrowserOptions["transport"];
/** Errors met before the library was there, each as the call that reports it. */
const waiting: ((sdk: Sdk) => void)[] = [];
let stopCatchingEarly: (() => void) | null = null;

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

/**
 * Hands an error to the library when it is there and reports are on; keeps it while the
 * answer or the library is still to come.
 */
function capture(report: (sdk: Sdk) => void): void {
  if (sdk) {
    if (enabled) report(sdk);
  } else if ((!decided || enabled) && waiting.length < WAITING_LIMIT) {
    waiting.push(report);
  }
}

function stopWaiting(): void {
  stopCatchingEarly?.();
  stopCatchingEarly = null;
}

/**
 * Until the library has loaded (it then watches for itself), errors that nothing caught wait
 * with the others. Call once, as the window starts.
 */
export function catchEarlyErrors(target: Pick<Window, "addEventListener" | "removeEventListener"> = window): void {
  if (sdk || stopCatchingEarly) return;
  const onError = (event: Event) => {
    const { error, message } = event as Event & { error?: unknown; message?: string };
    const thrown = error ?? message;
    capture((s) => s.captureException(thrown));
  };
  const onRejection = (event: Event) => {
    const reason = (event as PromiseRejectionEvent).reason;
    capture((s) => s.captureException(reason));
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  stopCatchingEarly = () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}

/** Turns reports on or off in this window; the first time on loads the library and sets it up. */
export function setErrorReporting(on: boolean, version: string | null): void {
  enabled = on;
  decided = true;
  if (!on) {
    // Nothing met so far may leave: the user said no.
    if (!sdk) waiting.length = 0;
    if (!loading) stopWaiting();
    return;
  }
  if (loading) return;
  loading = import("./errorReportsSdk").then(
    (loaded) => {
      loaded.init(errorReportOptions(version));
      sdk = loaded;
      stopWaiting();
      for (const report of waiting.splice(0)) if (enabled) report(loaded);
    },
    (error: unknown) => {
      // The next consent tries again; what waits, waits on.
      loading = null;
      console.error("error reports unavailable:", error);
    },
  );
}

/** Settles once the library asked for by the last consent has loaded (or failed to). */
export function errorReportingReady(): Promise<void> {
  return loading ?? Promise.resolve();
}

/** Writes the error to the console and, while reports are on, reports it. Never throws. */
export function reportError(error: unknown): void {
  try {
    console.error(error);
    capture((s) => s.captureException(error));
  } catch {
    // Reporting must never add a failure of its own.
  }
}

/** Handler of render errors that escape every component: captured as handled, then logged. */
export function rootErrorHandler(error: unknown, info: ErrorInfo): void {
  try {
    capture((s) => s.captureRenderError(error, info));
    console.error("render error:", error, info.componentStack);
  } catch {
    // As for reportError.
  }
}

/** Tests: the transport the SDK sends through when it is set up next. */
export function setReportTransportForTests(make: BrowserOptions["transport"]): void {
  transport = make;
}
