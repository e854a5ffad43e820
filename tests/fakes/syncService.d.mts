export interface FakeRequest {
  method: string;
  path: string;
  query: string;
  headers: Record<string, string>;
  body: string;
}

export interface FakeRow {
  id: string;
  user_id: string;
  data: Record<string, unknown>;
  deleted: boolean;
  updated_at: string;
}

export interface SyncService {
  handle(request: { method: string; url: string; headers?: Record<string, unknown>; body?: string }): {
    status: number;
    headers: Record<string, string>;
    body: string;
  };
  log: FakeRequest[];
  fetch: typeof fetch;
  user(email: string): { id: string; email: string; sync: boolean; accountKey: string | null };
  rows(email: string): FakeRow[];
  setSync(email: string, allowed: boolean): void;
  setAccountKey(email: string, value: string | null): void;
  /** The e-mail of the Google account that the authorize address signs in. */
  setGoogleEmail(value: string): void;
  setCode(value: string): void;
  setAccessSeconds(value: number): void;
  expireAccess(): void;
  revokeRefresh(): void;
  freezeStamp(text: string | null): void;
  fail(match: (request: FakeRequest) => boolean, status: number, body?: unknown, times?: number): void;
  putRow(email: string, row: { id: string; data?: object; deleted?: boolean; updated_at?: string }): void;
}

export const MAX_BODY: number;
export const MAX_ROWS: number;
export function stampMicros(text: string): number;
export function createSyncService(options?: {
  publishableKey?: string;
  accessSeconds?: number;
  now?: () => number;
  code?: string;
  googleEmail?: string;
}): SyncService;
export function listenSyncService(
  service: SyncService,
  port?: number,
): Promise<{ readonly url: string; open(): Promise<void>; close(): Promise<void> }>;
