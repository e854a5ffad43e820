// The client of the hosted account service: e-mail codes and Google sign-in, the session kept as
// a secret in the host store, renewal of the access token, sign-out, the feature check, and
// authorised requests that renew once on a 401.
import { currentServices, type SyncBackendConfig } from "../platform/services";
import { AccountError } from "./accountError";
import type { PkcePair } from "./cloudController";
import type { CloudStore } from "./cloudStore";

/** The signed-in session as stored under `sync-session` (keys in this order). */
export interface SyncSession {
  accessToken: string;
  refreshToken: string;
  expiresAt: number;
  email: string;
  userId: string;
}

export const SESSION_KEY = "sync-session";
/** A request without a reply after this long is abandoned as `offline`. */
export const REQUEST_LIMIT_MS = 60_000;
/** An access token with this little life left is renewed before use. */
export const RENEW_MARGIN_MS = 60_000;

/** The service's settings of this page: the desktop host's at run time, else the build's. */
export function syncBackendConfig(): SyncBackendConfig {
  return currentServices().sync;
}

export interface AccountClientOptions {
  store: CloudStore;
  config?: SyncBackendConfig;
  fetch?: typeof fetch;
  now?: () => number;
}

export type RequestBuild = (token: string) => { path: string; init: RequestInit };

/** Surrounding white space removed, then lower case. */
export function normalizeEmail(email: string): string {
  return email.trim().toLowerCase();
}

const isText = (value: unknown): value is string => typeof value === "string";

function readSession(text: string | null): SyncSession | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object") return null;
  const s = value as Record<string, unknown>;
  if (!isText(s.accessToken) || !isText(s.refreshToken) || typeof s.expiresAt !== "number") return null;
  return {
    accessToken: s.accessToken,
    refreshToken: s.refreshToken,
    expiresAt: s.expiresAt,
    email: isText(s.email) ? s.email : "",
    userId: isText(s.userId) ? s.userId : "",
  };
}

/** Statuses that turn a `server` failure of one call into another code. */
type Special = { statuses: readonly number[]; code: "bad_code" | "signed_out" };

export class AccountClient {
  private readonly store: CloudStore;
  private readonly base: string;
  private readonly key: string;
  private readonly fetchFn: typeof fetch;
  private readonly now: () => number;
  /** undefined: not read yet; null: read and absent. */
  private cached: SyncSession | null | undefined = undefined;
  private renewal: Promise<string> | null = null;

  constructor(options: AccountClientOptions) {
    const config = options.config ?? syncBackendConfig();
    this.store = options.store;
    this.base = config.url.replace(/\/+$/, "");
    this.key = config.publishableKey;
    // Called through a wrapper: the page's fetch refuses to run with another `this`.
    const f = options.fetch;
    this.fetchFn = f ?? ((input, init) => fetch(input, init));
    this.now = options.now ?? Date.now;
  }

  async email(): Promise<string | null> {
    return (await this.load())?.email ?? null;
  }

  async userId(): Promise<string | null> {
    return (await this.load())?.userId ?? null;
  }

  async requestCode(email: string): Promise<void> {
    await this.auth("otp", { email: normalizeEmail(email), create_user: true });
  }

  async verify(email: string, code: string): Promise<void> {
    const body = { type: "email", email: normalizeEmail(email), token: code.trim() };
    await this.keep(await this.auth("verify", body, { statuses: [400, 401, 403, 422], code: "bad_code" }));
  }

  async signInWithGoogle(idToken: string, nonce: string): Promise<void> {
    await this.keep(await this.auth("token?grant_type=id_token", { provider: "google", id_token: idToken, nonce }));
  }

  googleUrl(redirectTo: string, challenge: string): string {
    const query = new URLSearchParams([
      ["provider", "google"],
      ["redirect_to", redirectTo],
      ["code_challenge", challenge],
      ["code_challenge_method", "s256"],
    ]);
    return `${this.base}/auth/v1/authorize?${query.toString()}`;
  }

  async exchangeCode(code: string, verifier: string): Promise<void> {
    const body = { auth_code: code, code_verifier: verifier };
    await this.keep(
      await this.auth("token?grant_type=pkce", body, { statuses: [400, 401, 403, 404, 422], code: "bad_code" }),
    );
  }

  async signOut(): Promise<void> {
    const session = await this.load();
    if (session && this.key !== "") {
      try {
        await this.exchange("auth/v1/logout?scope=local", {
          method: "POST",
          headers: { Authorization: `Bearer ${session.accessToken}` },
        });
      } catch {
        // The session ends here whatever the service says.
      }
    }
    await this.save(null);
  }

  async accessToken(force = false): Promise<string> {
    if (this.key === "") throw new AccountError("not_configured");
    const session = await this.load();
    if (!session) throw new AccountError("signed_out");
    if (!force && session.expiresAt - this.now() > RENEW_MARGIN_MS) return session.accessToken;
    if (!this.renewal) {
      this.renewal = this.renew(session).finally(() => {
        this.renewal = null;
      });
    }
    return this.renewal;
  }

  async can(feature: string): Promise<boolean> {
    const reply = await this.authorized((token) => ({
      path: "rest/v1/rpc/can",
      init: {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Profile": "orvane" },
        body: JSON.stringify({ feature }),
      },
    }));
    if (!reply.ok) throw new AccountError("server", reply.status);
    return (await reply.json()) === true;
  }

  async authorized(build: RequestBuild): Promise<Response> {
    const first = build(await this.accessToken());
    const reply = await this.exchange(first.path, first.init);
    if (reply.status !== 401) return reply;
    const again = build(await this.accessToken(true));
    const second = await this.exchange(again.path, again.init);
    if (second.status === 401) throw new AccountError("signed_out", 401);
    return second;
  }

  private async renew(session: SyncSession): Promise<string> {
    let reply: unknown;
    try {
      reply = await this.auth("token?grant_type=refresh_token", { refresh_token: session.refreshToken });
    } catch (error) {
      if (error instanceof AccountError && error.code === "server" && [400, 401, 403].includes(error.status)) {
        await this.save(null).catch(() => undefined);
        throw new AccountError("signed_out", error.status);
      }
      throw error;
    }
    return (await this.keep(reply)).accessToken;
  }

  /** One request to the service; no reply within the limit is `offline`. */
  private async exchange(path: string, init: RequestInit): Promise<Response> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), REQUEST_LIMIT_MS);
    const headers = new Headers(init.headers);
    headers.set("apikey", this.key);
    headers.set("Content-Type", "application/json");
    try {
      return await this.fetchFn(`${this.base}/${path}`, { ...init, headers, signal: abort.signal });
    } catch {
      throw new AccountError("offline");
    } finally {
      clearTimeout(timer);
    }
  }

  private async auth(path: string, body: object, special?: Special): Promise<unknown> {
    if (this.key === "") throw new AccountError("not_configured");
    const reply = await this.exchange(`auth/v1/${path}`, { method: "POST", body: JSON.stringify(body) });
    if (reply.status === 429) throw new AccountError("too_often", 429);
    if (reply.status < 200 || reply.status > 299) {
      if (special?.statuses.includes(reply.status)) throw new AccountError(special.code, reply.status);
      throw new AccountError("server", reply.status);
    }
    return reply.json();
  }

  /** Stores a session reply; a reply without the session's fields is `server` (200). */
  private async keep(reply: unknown): Promise<SyncSession> {
    const r = (reply ?? {}) as Record<string, unknown>;
    const user = (r.user ?? {}) as Record<string, unknown>;
    if (!isText(r.access_token) || !isText(r.refresh_token) || typeof r.expires_in !== "number" || !isText(user.id)) {
      throw new AccountError("server", 200);
    }
    // The e-mail carries over from the session before when the reply has none.
    const previous = this.cached === undefined ? await this.load().catch(() => null) : this.cached;
    const session: SyncSession = {
      accessToken: r.access_token,
      refreshToken: r.refresh_token,
      expiresAt: this.now() + r.expires_in * 1000,
      email: isText(user.email) ? user.email : (previous?.email ?? ""),
      userId: user.id,
    };
    await this.save(session);
    return session;
  }

  private async load(): Promise<SyncSession | null> {
    if (this.cached === undefined) this.cached = readSession(await this.store.get(SESSION_KEY));
    return this.cached;
  }

  private async save(session: SyncSession | null): Promise<void> {
    this.cached = session;
    try {
      await this.store.set(SESSION_KEY, session === null ? null : JSON.stringify(session));
    } catch {
      throw new AccountError("not_saved");
    }
  }
}

function base64url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** A PKCE verifier of 32 random bytes and its SHA-256 challenge, both base64url without padding. */
export async function pkcePair(source: Crypto = globalThis.crypto): Promise<PkcePair> {
  const verifier = base64url(source.getRandomValues(new Uint8Array(32)));
  const digest = await source.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return { verifier, challenge: base64url(new Uint8Array(digest)) };
}
