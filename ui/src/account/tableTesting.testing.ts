// A stand-in for the account client in table tests: signs in to the fake service by e-mail code
// and renews its token once on a 401, as the real client does.
import type { SyncService } from "../../../tests/fakes/syncService.mjs";
import type { CloudStore } from "./cloudStore";
import type { TableAccount } from "./syncTable";

export const TEST_KEY = "sb_publishable_" + "x".repeat(31);

export interface TestAccount extends TableAccount {
  signIn(email: string): Promise<void>;
  signOut(): void;
}

export function testAccount(service: SyncService): TestAccount {
  let session: { access: string; refresh: string; userId: string } | null = null;
  const call = async (path: string, init: RequestInit) =>
    service.fetch(`http://fake/${path}`, { ...init, headers: { ...(init.headers as object), apikey: TEST_KEY } });
  const keep = async (reply: Response) => {
    if (!reply.ok) throw new Error(`auth ${reply.status}`);
    const body = await reply.json();
    session = { access: body.access_token, refresh: body.refresh_token, userId: body.user.id };
  };
  const account: TestAccount = {
    async signIn(email) {
      await call("auth/v1/otp", { method: "POST", body: JSON.stringify({ email, create_user: true }) });
      await keep(
        await call("auth/v1/verify", {
          method: "POST",
          body: JSON.stringify({ type: "email", email, token: "123456" }),
        }),
      );
    },
    signOut() {
      session = null;
    },
    userId: async () => session?.userId ?? null,
    async can(feature) {
      const reply = await account.authorized((token) => ({
        path: "rest/v1/rpc/can",
        init: {
          method: "POST",
          headers: { Authorization: `Bearer ${token}`, "Content-Profile": "orvane" },
          body: JSON.stringify({ feature }),
        },
      }));
      return (await reply.json()) === true;
    },
    async authorized(build) {
      if (!session) throw new Error("signed out");
      const first = build(session.access);
      const reply = await call(first.path, first.init);
      if (reply.status !== 401) return reply;
      await keep(
        await call("auth/v1/token?grant_type=refresh_token", {
          method: "POST",
          body: JSON.stringify({ refresh_token: session.refresh }),
        }),
      );
      const again = build(session.access);
      return call(again.path, again.init);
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
