// The error-report library: a chunk of its own, loaded at the first consent (see errorReports.ts).
import { captureReactException } from "@sentry/react";
import type { ErrorInfo } from "react";

export { captureException, init } from "@sentry/browser";

/** A render error that escaped every component, captured as handled with its component stack. */
export function captureRenderError(error: unknown, info: ErrorInfo): void {
  captureReactException(error, info, { mechanism: { handled: true, type: "auto.function.react.error_handler" } });
}
