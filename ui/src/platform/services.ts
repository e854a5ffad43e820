import { findShell, type QuilletShell } from "./bridge";

/** Where the account and sync service is, with its publishable client key (empty: no sync here). */
export interface SyncBackendConfig {
  readonly url: string;
  readonly publishableKey: string;
}

/** The outside services the page talks to. */
export interface ServiceConfig {
  readonly sync: SyncBackendConfig;
  /** The cloud API's base URL, its path "/v1". */
  readonly apiBase: string;
}

declare const __QUILLET_SERVICES__: ServiceConfig;

/**
 * The build's own settings (the same build settings the desktop host is made with). The plain
 * web page uses these; the desktop host tells its pages its values at run time, so that a test
 * build can point them at fakes.
 */
export const BUILD_SERVICES: ServiceConfig = __QUILLET_SERVICES__;

const isText = (value: unknown): value is string => typeof value === "string";

/** The host's `services` object as a config, or null when it is missing or malformed. */
export function readServices(value: unknown): ServiceConfig | null {
  if (value === null || typeof value !== "object") return null;
  const { sync, apiBase } = value as { sync?: unknown; apiBase?: unknown };
  if (sync === null || typeof sync !== "object" || !isText(apiBase)) return null;
  const { url, publishableKey } = sync as { url?: unknown; publishableKey?: unknown };
  if (!isText(url) || !isText(publishableKey)) return null;
  return { sync: { url, publishableKey }, apiBase };
}

/**
 * The services of this page: what the desktop host told it, or the build's own on a plain web
 * page (and when the host's are unreadable).
 */
export function currentServices(shell: QuilletShell | null = findShell()): ServiceConfig {
  return (shell && readServices(shell.services)) ?? BUILD_SERVICES;
}
