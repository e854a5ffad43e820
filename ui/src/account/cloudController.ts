// One window's account, rights and note sync: the state the account UI shows, the plan check
// and the sync cycle on one timer, and sign-in and sign-out.
import * as Y from "yjs";
import type { CloudHost, NotesCloud } from "../model/notes/cloudHost";
import { applyTextDiff, noteDoc, noteDocText, sameMark, type NoteId } from "../model/notes";
import {
  dictate,
  type CachedProfile,
  type CloudProfile,
  type DictationClient,
  type DictationResult,
  type SpeechSessionArgs,
  type SpeechSessionResult,
} from "../model/cloud";
import { createCloudApiClient } from "../platform/cloudApi";
import type { GoogleCodePayload, ValueStore } from "../platform/platformTypes";
import { AccountError, isAccountError } from "./accountError";
import { cloudStore, type CloudStore } from "./cloudStore";
import {
  appendUnlessPresent,
  decideRemoteChange,
  noteFingerprint,
  readSyncRecord,
  syncRecord,
  type ReadRecord,
} from "./syncRecords";
import { isRecordId, SyncTable, type PulledChange, type TableAccount } from "./syncTable";

export interface CloudRights {
  sync: boolean;
  dictation: boolean;
}

export interface CloudState {
  email: string | null;
  busy: boolean;
  last: number | null;
  error: string | null;
  rights: CloudRights;
}

export const defaultRights: CloudRights = Object.freeze({ sync: false, dictation: false });

export const initialCloudState: CloudState = Object.freeze({
  email: null,
  busy: false,
  last: null,
  error: null,
  rights: defaultRights,
});

/** What the controller needs of the account client. */
export interface ControllerAccount extends TableAccount {
  email(): string | null | Promise<string | null>;
  requestCode(email: string): Promise<void>;
  verify(email: string, code: string): Promise<void>;
  signInWithGoogle(idToken: string, nonce: string): Promise<void>;
  googleUrl(redirectTo: string, challenge: string): string;
  exchangeCode(code: string, verifier: string): Promise<void>;
  signOut(): Promise<void>;
}

export interface PkcePair {
  verifier: string;
  challenge: string;
}

/** Starts the loopback listener, hands it the delivery of the code, answers its port. */
export type GoogleListen = (deliver: (payload: GoogleCodePayload) => void, ended: AbortSignal) => Promise<number>;

export interface CloudTimings {
  /** The timer that runs a plan check and a sync cycle. */
  periodMs: number;
  /** A plan check younger than this is not repeated unless forced. */
  planAgeMs: number;
  /** A sync cycle this long after the last save. */
  soonMs: number;
}

export const defaultTimings: CloudTimings = Object.freeze({
  periodMs: 60_000,
  planAgeMs: 3_600_000,
  soonMs: 5_000,
});

/** The failures of reading the cloud profile that settle the dictation right as false. */
const NO_DICTATION = new Set(["noSubscription", "signInAgain", "tooManyDevices"]);

export interface CloudControllerParts {
  /** The account client over the controller's store. */
  account: (store: CloudStore) => ControllerAccount;
  pkce: () => Promise<PkcePair>;
  /** The fetch of the cloud API client; the page's by default. */
  fetch?: (url: string, init: RequestInit) => Promise<Response>;
  /** The host's speech session for dictation; null where there is none. */
  cloudStt?: ((args: SpeechSessionArgs) => Promise<SpeechSessionResult>) | null;
  appVersion?: () => string | null;
  /** The cloud API client; by default one for this app aimed at the page's cloud API. */
  client?: () => DictationClient;
  now?: () => number;
  timings?: Partial<CloudTimings>;
  /** Where "other" failures of a cycle are told; the console by default. */
  log?: (text: string) => void;
}

type SentFingerprints = Record<string, string>;

const sentKey = (userId: string) => `quillet-sent-${userId}`;

function readJsonObject(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/**
 * A failure told without what it may carry: a JSON parser's message quotes the reply, and no
 * token, header or body belongs in a log.
 */
export function failureSummary(error: unknown): string {
  if (!(error instanceof Error)) return typeof error;
  if (error instanceof SyntaxError) return "SyntaxError: a reply was not JSON";
  const message = error.message.replace(/Bearer\s+\S+/gi, "Bearer …").slice(0, 200);
  return `${error.name}: ${message}`;
}

export class CloudController implements NotesCloud {
  readonly store: CloudStore;
  readonly account: ControllerAccount;
  readonly table: SyncTable;
  private state: CloudState = initialCloudState;
  private readonly listeners = new Set<(state: CloudState) => void>();
  private host: CloudHost | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  private soonTimer: ReturnType<typeof setTimeout> | null = null;
  private cycle: Promise<void> | null = null;
  private planCheck: Promise<void> | null = null;
  private profile: CachedProfile | null = null;
  private googleAttempt: AbortController | null = null;
  private readonly clock: () => number;
  private readonly timings: CloudTimings;
  private readonly log: (text: string) => void;

  constructor(
    platform: ValueStore,
    private readonly parts: CloudControllerParts,
  ) {
    this.store = cloudStore(platform);
    this.account = parts.account(this.store);
    this.table = new SyncTable("quillet", "notes", this.account, this.store, parts.now);
    this.clock = parts.now ?? Date.now;
    this.timings = { ...defaultTimings, ...parts.timings };
    this.log = parts.log ?? ((text) => console.error(text));
  }

  // ---- state

  /** The current state. */
  now(): CloudState {
    return this.state;
  }

  subscribe(listener: (state: CloudState) => void): () => void {
    this.listeners.add(listener);
    listener(this.state);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private setState(patch: Partial<CloudState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener(this.state);
  }

  /** The cloud profile read by the last plan check or dictation, with when it was read; null after sign-out. */
  cachedProfile(): CachedProfile | null {
    return this.profile;
  }

  /** A cloud API client for this app. */
  client(): DictationClient {
    if (this.parts.client) return this.parts.client();
    return createCloudApiClient({
      bundleId: "com.orvane.quillet",
      appVersion: this.parts.appVersion?.() ?? "0",
      fetch: this.parts.fetch,
    });
  }

  /** Cloud dictation of the recording `name` in the host's `source` folder. */
  dictate(source: string, name: string, language: string): Promise<DictationResult> {
    return dictate(
      {
        accountKey: () => this.store.get("account-key"),
        canDictate: () => this.state.rights.dictation,
        cloudStt: this.parts.cloudStt ?? null,
        client: () => this.client(),
        cachedProfile: () => this.profile,
        cacheProfile: (cached) => {
          this.profile = cached;
        },
        now: this.clock,
      },
      source,
      name,
      language,
    );
  }

  private async sessionEmail(): Promise<string | null> {
    try {
      return (await this.account.email()) ?? null;
    } catch {
      return null;
    }
  }

  private async savedRights(): Promise<CloudRights> {
    const saved = readJsonObject(await this.store.get("rights").catch(() => null));
    if (saved === null) return defaultRights;
    return { sync: saved.sync === true, dictation: saved.dictation === true };
  }

  // ---- start, stop and the timers

  start(host: CloudHost): void {
    this.host = host;
    this.timer ??= setInterval(() => this.tick(), this.timings.periodMs);
    void (async () => {
      const email = await this.sessionEmail();
      this.setState({ email, rights: email !== null ? await this.savedRights() : defaultRights });
      try {
        await this.checkPlan();
      } catch {
        return;
      }
      await this.sync();
    })();
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    if (this.soonTimer !== null) clearTimeout(this.soonTimer);
    this.timer = null;
    this.soonTimer = null;
    this.host = null;
  }

  private tick(): void {
    void this.checkPlan()
      .catch(() => {})
      .then(() => this.sync());
  }

  soon(): void {
    if (this.state.email === null) return;
    if (this.soonTimer !== null) clearTimeout(this.soonTimer);
    this.soonTimer = setTimeout(() => {
      this.soonTimer = null;
      void this.sync();
    }, this.timings.soonMs);
  }

  // ---- the plan check

  checkPlan(force = false): Promise<void> {
    if (this.planCheck !== null && !force) return this.planCheck;
    const before = this.planCheck ?? Promise.resolve();
    const check = before.catch(() => {}).then(() => this.askPlan(force));
    this.planCheck = check;
    const settle = () => {
      if (this.planCheck === check) this.planCheck = null;
    };
    check.then(settle, settle);
    return check;
  }

  private async askPlan(force: boolean): Promise<void> {
    const email = await this.sessionEmail();
    if (email === null) return;
    if (!force) {
      const at = Number((await this.store.get("rights-at").catch(() => null)) ?? 0);
      if (this.clock() - (Number.isFinite(at) ? at : 0) < this.timings.planAgeMs) return;
    }
    let offline = false;
    let key = await this.store.get("account-key").catch(() => null);
    try {
      const supplied = await this.fetchAccountKey();
      if (supplied !== null && (await this.sessionEmail()) === email) {
        await this.store.set("account-key", supplied);
        await this.store.set("account-key-at", String(this.clock()));
        key = supplied;
      }
    } catch {
      // The check goes on with the key it has.
    }
    let sync: boolean | undefined;
    try {
      sync = await this.account.can(this.table.feature);
    } catch (error) {
      if (isAccountError(error, "offline")) offline = true;
    }
    let dictation: boolean | undefined;
    if (!key) {
      dictation = false;
    } else {
      try {
        const profile: CloudProfile = await this.client().profile(key);
        this.profile = { profile, at: this.clock() };
        dictation = true;
      } catch (error) {
        const failure = (error as { failure?: unknown } | null)?.failure;
        if (typeof failure === "string" && NO_DICTATION.has(failure)) dictation = false;
        else if (failure === "network") offline = true;
      }
    }
    if (this.state.email !== email) return;
    const previous = this.state.rights;
    const rights: CloudRights = { sync: sync ?? previous.sync, dictation: dictation ?? previous.dictation };
    await this.store.set("rights", JSON.stringify(rights));
    if (sync !== undefined && dictation !== undefined) await this.store.set("rights-at", String(this.clock()));
    this.setState({ rights });
    if (rights.sync && !previous.sync) void this.sync();
    if (force && offline) throw new AccountError("offline");
  }

  /**
   * The account key for the cloud API, from the account service: a string, or null when the
   * account has none.
   */
  private async fetchAccountKey(): Promise<string | null> {
    const reply = await this.account.authorized((token) => ({
      path: "rest/v1/rpc/account_key",
      init: {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Profile": "orvane" },
        body: "{}",
      },
    }));
    if (!reply.ok) throw new AccountError("server", reply.status);
    const value: unknown = await reply.json();
    if (value === null) return null;
    if (typeof value !== "string" || value === "") throw new AccountError("server", reply.status);
    return value;
  }

  // ---- the sync cycle

  sync(): Promise<void> {
    this.cycle ??= this.runCycle().finally(() => {
      this.cycle = null;
    });
    return this.cycle;
  }

  private async runCycle(): Promise<void> {
    const host = this.host;
    if (host === null) return;
    const userId = await this.account.userId().catch(() => null);
    if (!userId || !this.state.rights.sync || this.host !== host) return;
    this.setState({ busy: true });
    try {
      // The store's queue is taken only to apply each pulled page and to queue the uploads, never
      // across a request: opening, creating, renaming or deleting a note waits for no network.
      await host.flush();
      await this.table.bind();
      const sent = this.table.takeSetAside() ? {} : await this.readSent(userId);
      await this.table.pull((changes) => host.run(() => this.apply(host, changes, sent)));
      await host.run(async () => {
        await host.flush();
        await this.upload(host, sent);
      });
      try {
        await this.store.set(sentKey(userId), JSON.stringify(sent));
      } catch {
        throw new AccountError("not_saved");
      }
      await this.table.push();
      this.setState({ busy: false, last: this.clock(), error: null });
    } catch (error) {
      const code = isAccountError(error) ? error.code : "other";
      if (code === "other") this.log(`cloud sync: ${failureSummary(error)}`);
      const patch: Partial<CloudState> = { busy: false, error: code };
      if (code === "signed_out") patch.email = null;
      if (code === "not_allowed") patch.rights = { ...this.state.rights, sync: false };
      this.setState(patch);
    }
  }

  private async readSent(userId: string): Promise<SentFingerprints> {
    const saved = readJsonObject(await this.store.get(sentKey(userId)).catch(() => null));
    const sent: SentFingerprints = Object.create(null) as SentFingerprints;
    if (saved) for (const [id, value] of Object.entries(saved)) if (typeof value === "string") sent[id] = value;
    return sent;
  }

  private async apply(host: CloudHost, changes: PulledChange[], sent: SentFingerprints): Promise<void> {
    for (const change of changes) await this.applyOne(host, change, sent);
  }

  private async applyOne(host: CloudHost, change: PulledChange, sent: SentFingerprints): Promise<void> {
    const { docs } = host;
    const { id } = change;
    const record = change.deleted ? null : readSyncRecord(change.data);
    const remoteText = record === null ? null : noteDocText(noteDoc(record.doc, null)).toString();
    const recordPrint = record === null ? null : noteFingerprint(record.path, remoteText ?? "", record.mark);
    if (recordPrint !== null && sent[id] === recordPrint) return;

    const texts = host.texts();
    const localPath = docs.pathOf(id);
    // A note with an edit waiting in the outbox has changed, whatever its fingerprint says.
    const unchanged =
      change.queued !== true &&
      (localPath === undefined ||
        sent[id] === noteFingerprint(localPath, texts.get(localPath) ?? "", docs.markOfId(id)));
    const decision = decideRemoteChange(id, change.deleted, record, remoteText, {
      ids: docs.all(),
      text: (path) => texts.get(path),
      known: (other) => Object.hasOwn(sent, other),
      shared: host.inbox,
    });
    const copyMark = async (rec: ReadRecord) => {
      if (!unchanged || sameMark(docs.markOfId(id), rec.mark)) return;
      await docs.setMarkOfId(id, rec.mark);
      host.markChanged();
    };
    if (decision.kind === "skip") return;
    if (decision.kind === "trash") {
      await host.trash(decision.path);
      delete sent[id];
      return;
    }
    if (record === null || remoteText === null || recordPrint === null) return;
    switch (decision.kind) {
      case "merge": {
        let path: NoteId = decision.path;
        if (decision.moveTo !== null) {
          await host.move(path, decision.moveTo);
          path = decision.moveTo;
        }
        const text = await docs.remote(path, host.texts().get(path) ?? "", record.doc);
        await host.write(path, text);
        await copyMark(record);
        sent[id] = recordPrint;
        // The other device's edit is in the document now; the next upload sends the merged
        // state, so the push of the older local state cannot replace it on the server.
        if (change.queued) delete sent[id];
        return;
      }
      case "adopt": {
        const path = decision.path;
        if (!decision.keep) {
          await docs.adopt(path, id, record.doc);
          await copyMark(record);
          sent[id] = recordPrint;
          await host.write(path, remoteText);
          return;
        }
        // The local side is what the user sees, typing not yet saved included; the file's own
        // text is the base a change another program made meanwhile is merged against. The join
        // follows the adoption with nothing awaited between them that could take a keystroke.
        const fileText = host.texts().get(path) ?? "";
        const localText = host.latest(path);
        await docs.adopt(path, id, record.doc);
        const doc: Y.Doc = await docs.open(path, remoteText);
        applyTextDiff(doc, appendUnlessPresent(remoteText, localText), "text");
        await copyMark(record);
        sent[id] = recordPrint;
        await host.write(path, await docs.toWrite(path, localText, null), fileText);
        return;
      }
      case "create": {
        await host.create(decision.path, remoteText);
        await docs.adopt(decision.path, id, record.doc);
        await copyMark(record);
        sent[id] = recordPrint;
        return;
      }
    }
  }

  private async upload(host: CloudHost, sent: SentFingerprints): Promise<void> {
    const { docs } = host;
    const ids = { ...docs.all() };
    const texts = host.texts();
    const done = new Set<string>();
    for (const [path, id] of Object.entries(ids)) {
      const text = texts.get(path);
      if (text === undefined || done.has(id) || !isRecordId(id)) continue;
      done.add(id);
      const mark = docs.markOfId(id);
      const print = noteFingerprint(path, text, mark);
      if (sent[id] === print) continue;
      await this.table.put(id, syncRecord(path, await docs.stateOf(path, text), mark));
      sent[id] = print;
    }
    const mapped = new Set(Object.values(ids));
    for (const id of Object.keys(sent)) {
      if (mapped.has(id)) continue;
      if (isRecordId(id)) await this.table.delete(id);
      delete sent[id];
    }
  }

  // ---- signing in and out

  requestCode(email: string): Promise<void> {
    return this.account.requestCode(email);
  }

  async verify(email: string, code: string): Promise<void> {
    await this.account.verify(email, code);
    await this.signedIn();
  }

  async google(idToken: string, nonce: string): Promise<void> {
    await this.account.signInWithGoogle(idToken, nonce);
    await this.signedIn();
  }

  /**
   * Signs in with Google through the system browser. A newer attempt ends this one: its listener
   * stops delivering (so its subscription cannot take the newer attempt's code and spend it with
   * the wrong verifier) and it settles without signing in.
   */
  async googleInBrowser(listen: GoogleListen, open: (url: string) => Promise<void>): Promise<void> {
    this.googleAttempt?.abort();
    const attempt = new AbortController();
    this.googleAttempt = attempt;
    try {
      const pair = await this.parts.pkce();
      let deliver!: (payload: GoogleCodePayload) => void;
      const payload = new Promise<GoogleCodePayload>((resolve) => {
        deliver = resolve;
      });
      const ended = new Promise<null>((resolve) => {
        attempt.signal.addEventListener("abort", () => resolve(null), { once: true });
      });
      const port = await listen((p) => {
        if (!attempt.signal.aborted) deliver(p);
      }, attempt.signal);
      if (attempt.signal.aborted) return;
      await open(this.account.googleUrl(`http://127.0.0.1:${port}/callback`, pair.challenge));
      const got = await Promise.race([payload, ended]);
      if (got === null) return;
      if (!got.code) throw new AccountError("bad_code");
      await this.account.exchangeCode(got.code, pair.verifier);
      await this.signedIn();
    } finally {
      if (this.googleAttempt === attempt) this.googleAttempt = null;
    }
  }

  private async signedIn(): Promise<void> {
    this.setState({ email: await this.sessionEmail(), error: null });
    await this.checkPlan(true).catch(() => {});
    void this.sync();
  }

  async signOut(): Promise<void> {
    await this.planCheck?.catch(() => {});
    await this.account.signOut();
    for (const key of ["account-key", "account-key-at", "rights", "rights-at"]) await this.store.set(key, null);
    this.profile = null;
    this.setState({ email: null, last: null, error: null, rights: defaultRights });
  }
}
