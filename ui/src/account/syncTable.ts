// The client of one table of the hosted REST-table service: a persistent outbox of changed
// records pushed in batches with an upsert, and a pull of the rows changed since a cursor.
import { createSerialQueue } from "../kit/serialQueue";
import { AccountError } from "./accountError";
import type { CloudStore } from "./cloudStore";
import type { SyncRecord } from "./syncRecords";

/** What the table needs of the account client. */
export interface TableAccount {
  userId(): Promise<string | null>;
  can(feature: string): Promise<boolean>;
  authorized(build: (token: string) => { path: string; init: RequestInit }): Promise<Response>;
}

export type EmptyData = Record<string, never>;

export interface PendingChange {
  data: SyncRecord | EmptyData;
  deleted: boolean;
  rev: number;
}

export type PendingSet = Record<string, PendingChange>;

export interface SyncQueue {
  pending: PendingSet;
  /** `updated_at` of the last row pulled; null: pull from the start. */
  cursor: string | null;
  owner?: string;
  parked?: Record<string, PendingSet>;
  lastRev?: number;
}

export type SyncHold = { reason: "rejected"; status: number } | { reason: "too_large" };

/** A changed row handed to the apply function. */
export interface PulledChange {
  id: string;
  data: Record<string, unknown>;
  deleted: boolean;
  /**
   * A live change of this note waits in the outbox: the row is handed on so that the other
   * device's edit is merged into the note and queued again with it, instead of being replaced by
   * the push of the older local state.
   */
  queued?: true;
}

/** A request body stays within this many UTF-8 bytes… */
export const BATCH_BYTES = 1_800_000;
/** …and this many rows. */
export const BATCH_ROWS = 200;
export const PAGE_ROWS = 500;
// Rows written within this span before the cursor come again: the service's clock and commit
// order can put a row's stamp slightly before the last one seen.
const CURSOR_OVERLAP_MS = 10_000;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export function isRecordId(id: string): boolean {
  return UUID.test(id);
}

const encoder = new TextEncoder();

function utf8Size(text: string): number {
  return encoder.encode(text).length;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The first page's lower bound: the cursor less the overlap, in whole seconds, or null when unreadable. */
export function cursorWithOverlap(cursor: string): string | null {
  const time = Date.parse(cursor.replace(/\.\d*/, ""));
  if (Number.isNaN(time)) return null;
  return new Date(time - CURSOR_OVERLAP_MS).toISOString().replace(/\.\d{3}Z$/, "Z");
}

function newQueue(): SyncQueue {
  return { pending: {}, cursor: null };
}

interface BatchRow {
  id: string;
  rev: number;
  text: string;
}

export class SyncTable {
  readonly schema: string;
  readonly feature: string;
  readonly queueKey: string;
  private queue: SyncQueue | null = null;
  private loading: Promise<SyncQueue> | null = null;
  private readonly holds = new Map<string, SyncHold>();
  private featureOpen: Promise<boolean> | null = null;
  private readonly ops = createSerialQueue();
  private readonly saves = createSerialQueue();
  private readonly binds = createSerialQueue();
  private setAside = false;

  constructor(
    product: string,
    private readonly table: string,
    private readonly account: TableAccount,
    private readonly store: CloudStore,
    private readonly now: () => number = Date.now,
  ) {
    this.schema = product.replaceAll("-", "_");
    this.feature = `${product}.sync`;
    this.queueKey = `sync-${this.schema}.${table}`;
  }

  /** The hold of a document id, if its record is set aside. */
  holdOf(id: string): SyncHold | undefined {
    return this.holds.get(id);
  }

  /** Whether a damaged queue was set aside since the last call; its owner's sent fingerprints no longer hold. */
  takeSetAside(): boolean {
    const was = this.setAside;
    this.setAside = false;
    return was;
  }

  // ---- the queue in the store

  private load(): Promise<SyncQueue> {
    if (this.queue) return Promise.resolve(this.queue);
    this.loading ??= this.read().then(
      (queue) => {
        this.queue = queue;
        this.loading = null;
        return queue;
      },
      (error: unknown) => {
        this.loading = null;
        throw error;
      },
    );
    return this.loading;
  }

  private async read(): Promise<SyncQueue> {
    const raw = await this.store.get(this.queueKey);
    if (raw === null) return newQueue();
    let value: unknown;
    try {
      value = JSON.parse(raw);
    } catch {
      value = null;
    }
    if (isObject(value) && isObject(value.pending)) {
      const queue = value as unknown as SyncQueue;
      if (typeof queue.cursor !== "string") queue.cursor = null;
      return queue;
    }
    try {
      await this.store.set(`${this.queueKey}.corrupt-${this.now()}`, raw);
    } catch {
      throw new AccountError("not_saved");
    }
    this.setAside = true;
    return newQueue();
  }

  private save(queue: SyncQueue): Promise<void> {
    const text = JSON.stringify(queue);
    return this.saves(() =>
      this.store.set(this.queueKey, text).catch(() => {
        throw new AccountError("not_saved");
      }),
    );
  }

  /** Makes the queue belong to the signed-in user, parking the previous user's changes. */
  bind(): Promise<SyncQueue> {
    return this.binds(() => this.bindNow());
  }

  private async bindNow(): Promise<SyncQueue> {
    const queue = await this.load();
    const user = await this.account.userId();
    if (!user || user === queue.owner) return queue;
    const parked = { ...queue.parked };
    let current = queue.pending;
    if (queue.owner !== undefined && Object.keys(current).length > 0) {
      parked[queue.owner] = { ...parked[queue.owner], ...current };
      current = {};
    }
    queue.pending = { ...parked[user], ...current };
    delete parked[user];
    if (Object.keys(parked).length > 0) queue.parked = parked;
    else delete queue.parked;
    queue.owner = user;
    queue.cursor = null;
    this.holds.clear();
    await this.save(queue);
    return queue;
  }

  // ---- queueing

  put(id: string, record: SyncRecord): Promise<void> {
    return this.enqueue(id, record, false);
  }

  delete(id: string): Promise<void> {
    return this.enqueue(id, {}, true);
  }

  private enqueue(rawId: string, data: SyncRecord | EmptyData, deleted: boolean): Promise<void> {
    const id = rawId.toLowerCase();
    if (!isRecordId(id)) return Promise.reject(new AccountError("bad_record"));
    return this.ops(async () => {
      const queue = await this.bind();
      const rev = Math.max(queue.lastRev ?? 0, queue.pending[id]?.rev ?? 0) + 1;
      queue.lastRev = rev;
      queue.pending[id] = { data, deleted, rev };
      this.holds.delete(id);
      await this.save(queue);
    });
  }

  // ---- pushing

  private isFeatureOpen(): Promise<boolean> {
    this.featureOpen ??= this.account.can(this.feature);
    return this.featureOpen;
  }

  async push(): Promise<void> {
    const queue = await this.bind();
    const owner = queue.owner;
    this.featureOpen = null;
    let batch: BatchRow[] = [];
    let count = 2;
    for (const id of Object.keys(queue.pending).sort()) {
      if (this.holds.has(id)) continue;
      if (!isRecordId(id)) {
        this.holds.set(id, { reason: "rejected", status: 0 });
        continue;
      }
      const change = queue.pending[id];
      const text = JSON.stringify({ id, data: change.data, deleted: change.deleted });
      const size = utf8Size(text);
      if (size + 2 > BATCH_BYTES) {
        this.holds.set(id, { reason: "too_large" });
        continue;
      }
      if (batch.length > 0 && (batch.length >= BATCH_ROWS || count + size + 1 > BATCH_BYTES)) {
        await this.send(queue, owner, batch);
        batch = [];
        count = 2;
      }
      batch.push({ id, rev: change.rev, text });
      count += size + 1;
    }
    if (batch.length > 0) await this.send(queue, owner, batch);
  }

  private async send(queue: SyncQueue, owner: string | undefined, batch: BatchRow[]): Promise<void> {
    if ((await this.account.userId()) !== owner) throw new AccountError("signed_out");
    const body = `[${batch.map((row) => row.text).join(",")}]`;
    const reply = await this.account.authorized((token) => ({
      path: `rest/v1/${this.table}?on_conflict=user_id,id`,
      init: {
        method: "POST",
        headers: {
          Authorization: `Bearer ${token}`,
          "Accept-Profile": this.schema,
          "Content-Profile": this.schema,
          Prefer: "resolution=merge-duplicates,return=minimal",
        },
        body,
      },
    }));
    const stillSent = (row: BatchRow) => queue.pending[row.id]?.rev === row.rev;
    if (reply.ok) {
      for (const row of batch) if (stillSent(row)) delete queue.pending[row.id];
      await this.save(queue);
      return;
    }
    const json = await reply.json().catch(() => null);
    const answer = isObject(json) ? json : {};
    if (!(await this.isAboutRecord(reply.status, answer))) throw new AccountError("server", reply.status);
    if (batch.length === 1) {
      const [row] = batch;
      if (stillSent(row)) {
        const tooLarge = reply.status === 413 || answer.code === "23514";
        this.holds.set(row.id, tooLarge ? { reason: "too_large" } : { reason: "rejected", status: reply.status });
      }
      return;
    }
    const half = Math.floor(batch.length / 2);
    await this.send(queue, owner, batch.slice(0, half));
    await this.send(queue, owner, batch.slice(half));
  }

  private async isAboutRecord(status: number, answer: Record<string, unknown>): Promise<boolean> {
    if (status === 400 || status === 409 || status === 413 || status === 422) {
      if (answer.message === "too_many_records") throw new AccountError("server", status);
      return true;
    }
    if (status === 403) {
      if (!(await this.isFeatureOpen())) throw new AccountError("not_allowed", 403);
      return answer.code === "42501";
    }
    return false;
  }

  // ---- pulling

  async pull(apply: (changes: PulledChange[]) => Promise<void>): Promise<void> {
    const queue = await this.bind();
    const owner = queue.owner;
    let last: { at: string; id: string } | null = null;
    for (;;) {
      let query = `select=id,data,deleted,updated_at&order=updated_at.asc,id.asc&limit=${PAGE_ROWS}`;
      if (last === null) {
        const since = queue.cursor === null ? null : cursorWithOverlap(queue.cursor);
        if (since !== null) query += `&updated_at=gt.${encodeURIComponent(since)}`;
      } else {
        const at = encodeURIComponent(last.at);
        query += `&or=(updated_at.gt.${at},and(updated_at.eq.${at},id.gt.${last.id}))`;
      }
      const reply = await this.account.authorized((token) => ({
        path: `rest/v1/${this.table}?${query}`,
        init: { method: "GET", headers: { Authorization: `Bearer ${token}`, "Accept-Profile": this.schema } },
      }));
      if (reply.status === 403) {
        this.featureOpen = null;
        throw new AccountError((await this.isFeatureOpen()) ? "server" : "not_allowed", 403);
      }
      if (!reply.ok) throw new AccountError("server", reply.status);
      const rows: unknown = await reply.json();
      if (!Array.isArray(rows)) throw new AccountError("server", reply.status);
      const changes: PulledChange[] = [];
      let seen = false;
      for (const row of rows) {
        if (!isObject(row) || typeof row.id !== "string" || typeof row.updated_at !== "string") continue;
        last = { at: row.updated_at, id: row.id };
        seen = true;
        const deleted = row.deleted === true;
        if (!isObject(row.data) && !deleted) continue;
        const data = isObject(row.data) ? row.data : {};
        const waiting = queue.pending[row.id];
        if (waiting) {
          // A local deletion wins; a local edit is merged with the row and sent again.
          if (waiting.deleted || deleted) continue;
          changes.push({ id: row.id, data, deleted, queued: true });
          continue;
        }
        changes.push({ id: row.id, data, deleted });
      }
      if (changes.length > 0) await apply(changes);
      if (this.queue !== queue || queue.owner !== owner) return;
      if (seen && last !== null) {
        queue.cursor = last.at;
        await this.save(queue);
      }
      if (rows.length < PAGE_ROWS) return;
    }
  }
}
