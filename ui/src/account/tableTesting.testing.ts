// A stand-in for the account client in sync tests, against the fake service: e-mail codes, one
// renewal on a 401 (a refused refresh token signs out), `can`, sign-out. Google codes are
// "good-…" codes that sign in as the e-mail after the dash.
import type { SyncService } from "../../../tests/fakes/syncService.mjs";
import { AccountError } from "./accountError";
import type { ControllerAccount } from "./cloudController";
import type { CloudStore } from "./cloudStore";

export const TEST_KEY = "sb_publishable_" + "x".repeat(31);

export interface TestAccount extends ControllerAccount {
  signIn(email: string): Promise<void>;
  /** Forgets the session here only. */
  forget(): void;
  /** While true every request fails as it does without a network. */
  offline: boolean;
}

export function testAccount(service: SyncService): TestAccount {
  let session: { access: string; refresh: string; userId: string; email: string } | null = null;
  const call = async (path: string, init: RequestInit) => {
    if (account.offline) throw new AccountError("offline");
    return service.fetch(`http://fake/${path}`, {
      ...init,
      headers: { ...(init.headers as object), apikey: TEST_KEY },
    });
  };
  const keep = async (reply: Response, refused?: number[]) => {
    if (reply.status === 429) throw new AccountError("too_often", 429);
    if (refused?.includes(reply.status)) throw new AccountError("bad_code", reply.status);
    if (!reply.ok) throw new AccountError("server", reply.status);
    const body = await reply.json();
    session = { access: body.access_token, refresh: body.refresh_token, userId: body.user.id, email: body.user.email };
  };
  const account: TestAccount = {
    offline: false,
    async signIn(email) {
      await account.requestCode(email);
      await account.verify(email, "123456");
    },
    forget() {
      session = null;
    },
    email: () => session?.email ?? null,
    userId: async () => session?.userId ?? null,
    async requestCode(email) {
      const reply = await call("auth/v1/otp", { method: "POST", body: JSON.stringify({ email, create_user: true }) });
      if (reply.status === 429) throw new AccountError("too_often", 429);
      if (!reply.ok) throw new AccountError("server", reply.status);
    },
    async verify(email, code) {
      const body = JSON.stringify({ type: "email", email: email.trim().toLowerCase(), token: code.trim() });
      await keep(await call("auth/v1/verify", { method: "POST", body }), [400, 401, 403, 422]);
    },
    async signInWithGoogle() {
      throw new AccountError("server", 400);
    },
    googleUrl: (redirectTo, challenge) =>
      `http://fake/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(redirectTo)}&code_challenge=${challenge}&code_challenge_method=s256`,
    async exchangeCode(code) {
      if (!code.startsWith("good-")) throw new AccountError("bad_code", 400);
      await account.signIn(code.slice(5));
    },
    async signOut() {
      if (session) {
        const headers = { Authorization: `Bearer ${session.access}` };
        await call("auth/v1/logout?scope=local", { method: "POST", headers }).catch(() => {});
      }
      session = null;
    },
    async can(feature) {
      const reply = await account.authorized((token) => ({
        path: "rest/v1/rpc/can",
        init: {
          method: "POST",
          headers: { Authorization: `Bearer ${token}`, "Content-Profile": "orvane" },
          body: JSON.stringify({ feature }),
        },
      }));
      if (!reply.ok) throw new AccountError("server", reply.status);
      return (await reply.json()) === true;
    },
    async authorized(build) {
      if (!session) throw new AccountError("signed_out");
      const first = build(session.access);
      const reply = await call(first.path, first.init);
      if (reply.status !== 401) return reply;
      const renewed = await call("auth/v1/token?grant_type=refresh_token", {
        method: "POST",
        body: JSON.stringify({ refresh_token: session.refresh }),
      });
      if ([400, 401, 403].includes(renewed.status)) {
        session = null;
        throw new AccountError("signed_out", renewed.status);
      }
      await keep(renewed);
      const again = build(session!.access);
      const second = await call(again.path, again.init);
      if (second.status === 401) throw new AccountError("signed_out", 401);
      return second;
    },
  };
  return account;
}

/** A store in memory; `failSets` makes writes fail. */
export function memoryStore(initial: Record<string, string> = {}): CloudStore & {
  values: Map<string, string>;
  failSets: boolean;
} {
  const values = new Map(Object.entries(initial));
  const store = {
    values,
    failSets: false,
    get: async (key: string) => values.get(key) ?? null,
    set: async (key: string, value: string | null) => {
      if (store.failSets) throw new Error("disk full");
      if (value === null) values.delete(key);
      else values.set(key, value);
    },
  };
  return store;
}
