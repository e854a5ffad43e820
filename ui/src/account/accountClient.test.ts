import { afterEach, describe, expect, it, vi } from "vitest";
import { AccountError } from "./accountError";
import { AccountClient, pkcePair, SESSION_KEY, type SyncSession } from "./accountClient";

const KEY = "sb_publishable_" + "k".repeat(31);
const T0 = 1_700_000_000_000;

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

type Answer = Response | "network" | "hang" | ((sent: Sent) => Response | Promise<Response>);

function reply(status: number, body: unknown = {}): Response {
  if (status === 204) return new Response(null, { status });
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

/** A session reply; a null e-mail leaves `user.email` out. */
const sessionReply = (n: number, email: string | null = "ann@example.org") =>
  reply(200, {
    access_token: `access-${n}`,
    refresh_token: `refresh-${n}`,
    expires_in: 3600,
    token_type: "bearer",
    user: email === null ? { id: "user-1" } : { id: "user-1", email },
  });

/** A client over a fake fetch that answers by path (first matching prefix, in turn), a clock and a memory store. */
function setup(options: { key?: string; url?: string; stored?: string | null; storeFails?: "get" | "set" } = {}) {
  const values = new Map<string, string>();
  if (options.stored != null) values.set(SESSION_KEY, options.stored);
  const sent: Sent[] = [];
  const answers: [string, Answer][] = [];
  let now = T0;
  const store = {
    get: vi.fn(async (key: string) => {
      if (options.storeFails === "get") throw new Error("keyring locked");
      return values.get(key) ?? null;
    }),
    set: vi.fn(async (key: string, value: string | null) => {
      if (options.storeFails === "set") throw new Error("keyring locked");
      if (value === null) values.delete(key);
      else values.set(key, value);
    }),
  };
  const fetchFn = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const headers: Record<string, string> = {};
    new Headers(init?.headers).forEach((v, k) => (headers[k] = v));
    const s: Sent = {
      url: String(input),
      method: init?.method ?? "GET",
      headers,
      body: typeof init?.body === "string" ? JSON.parse(init.body) : undefined,
    };
    sent.push(s);
    const at = answers.findIndex(([prefix]) => s.url.startsWith(`http://svc.test/${prefix}`));
    if (at < 0) throw new Error(`no answer for ${s.url}`);
    const [, answer] = answers.splice(at, 1)[0];
    if (answer === "network") throw new TypeError("Failed to fetch");
    if (answer === "hang") {
      return new Promise<Response>((_, reject) =>
        init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
      );
    }
    return typeof answer === "function" ? answer(s) : answer;
  });
  const client = new AccountClient({
    store,
    config: { url: options.url ?? "http://svc.test", publishableKey: options.key ?? KEY },
    fetch: fetchFn as unknown as typeof fetch,
    now: () => now,
  });
  return {
    client,
    sent,
    store,
    values,
    answer: (prefix: string, a: Answer) => answers.push([prefix, a]),
    tick: (ms: number) => (now += ms),
    stored: (): SyncSession | null => {
      const text = values.get(SESSION_KEY);
      return text === undefined ? null : JSON.parse(text);
    },
  };
}

const session = (over: Partial<SyncSession> = {}) =>
  JSON.stringify({
    accessToken: "access-0",
    refreshToken: "refresh-0",
    expiresAt: T0 + 3_600_000,
    email: "ann@example.org",
    userId: "user-1",
    ...over,
  });

async function failure(promise: Promise<unknown>): Promise<{ code: string; status: number }> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(AccountError);
    const e = error as AccountError;
    return { code: e.code, status: e.status };
  }
  throw new Error("expected a failure");
}

afterEach(() => {
  vi.useRealTimers();
});

describe("signing in", () => {
  it("sends a trimmed lower-case e-mail and a trimmed code, and keeps the session as a secret value", async () => {
    const t = setup();
    t.answer("auth/v1/otp", reply(200));
    t.answer("auth/v1/verify", sessionReply(1));
    await t.client.requestCode("  Ann@Example.ORG ");
    await t.client.verify(" ANN@example.org", " 123456 \n");
    expect(t.sent.map((s) => [s.method, s.url, s.body])).toEqual([
      ["POST", "http://svc.test/auth/v1/otp", { email: "ann@example.org", create_user: true }],
      ["POST", "http://svc.test/auth/v1/verify", { type: "email", email: "ann@example.org", token: "123456" }],
    ]);
    for (const s of t.sent) {
      expect(s.headers).toMatchObject({ apikey: KEY, "content-type": "application/json" });
    }
    expect(t.values.get(SESSION_KEY)).toBe(
      '{"accessToken":"access-1","refreshToken":"refresh-1","expiresAt":1700003600000,' +
        '"email":"ann@example.org","userId":"user-1"}',
    );
    expect(await t.client.email()).toBe("ann@example.org");
    expect(await t.client.userId()).toBe("user-1");
  });

  it.each([
    // [operation, status, expected code]
    ["verify", 400, "bad_code"],
    ["verify", 401, "bad_code"],
    ["verify", 403, "bad_code"],
    ["verify", 422, "bad_code"],
    ["verify", 404, "server"],
    ["verify", 429, "too_often"],
    ["verify", 500, "server"],
    ["exchange", 404, "bad_code"],
    ["exchange", 422, "bad_code"],
    ["exchange", 429, "too_often"],
    ["exchange", 502, "server"],
    ["google", 400, "server"],
    ["otp", 422, "server"],
    ["otp", 429, "too_often"],
  ] as const)("%s answered %i fails with %s and keeps the session", async (op, status, code) => {
    const t = setup({ stored: session() });
    const path = { verify: "auth/v1/verify", exchange: "auth/v1/token", google: "auth/v1/token", otp: "auth/v1/otp" }[
      op
    ];
    t.answer(path, reply(status, { msg: "no" }));
    const run = {
      verify: () => t.client.verify("a@b.c", "1"),
      exchange: () => t.client.exchangeCode("c", "v"),
      google: () => t.client.signInWithGoogle("id", "nonce"),
      otp: () => t.client.requestCode("a@b.c"),
    }[op];
    expect(await failure(run())).toEqual({ code, status });
    expect(t.values.get(SESSION_KEY)).toBe(session());
  });

  it("needs every field of a session reply; the e-mail carries over when the reply has none", async () => {
    const t = setup({ stored: session({ email: "old@example.org" }) });
    t.answer(
      "auth/v1/token",
      reply(200, { access_token: "a", refresh_token: "r", expires_in: "3600", user: { id: "u" } }),
    );
    expect(await failure(t.client.exchangeCode("c", "v"))).toEqual({ code: "server", status: 200 });
    t.answer("auth/v1/token", sessionReply(2, null));
    await t.client.exchangeCode("c", "v");
    expect(t.sent.at(-1)?.url).toBe("http://svc.test/auth/v1/token?grant_type=pkce");
    expect(t.sent.at(-1)?.body).toEqual({ auth_code: "c", code_verifier: "v" });
    expect(t.stored()?.email).toBe("old@example.org");

    const fresh = setup();
    fresh.answer("auth/v1/token", sessionReply(1, null));
    await fresh.client.signInWithGoogle("id-token", "n");
    expect(fresh.sent[0].url).toBe("http://svc.test/auth/v1/token?grant_type=id_token");
    expect(fresh.sent[0].body).toEqual({ provider: "google", id_token: "id-token", nonce: "n" });
    expect(fresh.stored()?.email).toBe("");
  });

  it("fails with not_saved when the session cannot be stored", async () => {
    const t = setup({ storeFails: "set" });
    t.answer("auth/v1/verify", sessionReply(1));
    expect(await failure(t.client.verify("a@b.c", "1"))).toEqual({ code: "not_saved", status: 0 });
  });

  it("builds the authorize address with form encoding, the same with a trailing slash on the base", () => {
    for (const url of ["http://svc.test", "http://svc.test//"]) {
      const { client } = setup({ url });
      expect(client.googleUrl("http://127.0.0.1:47213/callback", "abc-_DEF")).toBe(
        "http://svc.test/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A47213%2Fcallback" +
          "&code_challenge=abc-_DEF&code_challenge_method=s256",
      );
    }
  });
});

describe("the access token", () => {
  it("is renewed with exactly 60 s left and used as it is with 61 s", async () => {
    const t = setup({ stored: session({ expiresAt: T0 + 61_000 }) });
    expect(await t.client.accessToken()).toBe("access-0");
    expect(t.sent).toEqual([]);
    t.tick(1_000);
    t.answer("auth/v1/token", sessionReply(1, null));
    expect(await t.client.accessToken()).toBe("access-1");
    expect(t.sent[0].url).toBe("http://svc.test/auth/v1/token?grant_type=refresh_token");
    expect(t.sent[0].body).toEqual({ refresh_token: "refresh-0" });
    expect(t.stored()).toMatchObject({
      refreshToken: "refresh-1",
      expiresAt: T0 + 1_000 + 3_600_000,
      email: "ann@example.org",
    });
  });

  it("runs one renewal for callers that need it at the same time", async () => {
    const t = setup({ stored: session({ expiresAt: T0 }) });
    let release!: () => void;
    t.answer("auth/v1/token", () => new Promise<Response>((resolve) => (release = () => resolve(sessionReply(1)))));
    const tokens = Promise.all([t.client.accessToken(), t.client.accessToken(), t.client.accessToken(true)]);
    await vi.waitFor(() => expect(release).toBeDefined());
    release();
    expect(await tokens).toEqual(["access-1", "access-1", "access-1"]);
    expect(t.sent).toHaveLength(1);
    // Settled, the next expiry starts a new renewal.
    t.answer("auth/v1/token", sessionReply(2));
    expect(await t.client.accessToken(true)).toBe("access-2");
    expect(t.sent).toHaveLength(2);
  });

  it("a refused refresh token signs out; a failing renewal keeps the session", async () => {
    for (const status of [400, 401, 403]) {
      const t = setup({ stored: session({ expiresAt: T0 }) });
      t.answer("auth/v1/token", reply(status));
      expect(await failure(t.client.accessToken())).toEqual({ code: "signed_out", status });
      expect(t.values.has(SESSION_KEY)).toBe(false);
      expect(await t.client.email()).toBeNull();
    }
    for (const [answer, code, status] of [
      [reply(503), "server", 503],
      [reply(429), "too_often", 429],
      ["network", "offline", 0],
    ] as const) {
      const t = setup({ stored: session({ expiresAt: T0 }) });
      t.answer("auth/v1/token", answer);
      expect(await failure(t.client.accessToken())).toEqual({ code, status });
      expect(t.values.get(SESSION_KEY)).toBe(session({ expiresAt: T0 }));
    }
  });

  it("is signed_out without a session (also an unreadable one) and not_configured without a key", async () => {
    expect(await failure(setup().client.accessToken())).toEqual({ code: "signed_out", status: 0 });
    expect(await failure(setup({ stored: "{not json" }).client.accessToken())).toEqual({
      code: "signed_out",
      status: 0,
    });
    expect(await failure(setup({ stored: "[1]" }).client.accessToken())).toEqual({ code: "signed_out", status: 0 });
    expect(await failure(setup({ key: "", stored: session() }).client.accessToken())).toEqual({
      code: "not_configured",
      status: 0,
    });
  });

  it("passes a failing store read on and reads again next time", async () => {
    const t = setup({ stored: session(), storeFails: "get" });
    await expect(t.client.email()).rejects.toThrow("keyring locked");
    expect(t.store.get).toHaveBeenCalledTimes(1);
    await expect(t.client.email()).rejects.toThrow("keyring locked");
    expect(t.store.get).toHaveBeenCalledTimes(2);
  });
});

describe("requests", () => {
  const build = (token: string) => ({
    path: "rest/v1/notes?select=id",
    init: { headers: { Authorization: `Bearer ${token}` } },
  });

  it("renews once on a 401 and repeats the request with the new token", async () => {
    const t = setup({ stored: session() });
    t.answer("rest/v1/notes", reply(401));
    t.answer("auth/v1/token", sessionReply(1));
    t.answer("rest/v1/notes", reply(200, []));
    const answer = await t.client.authorized(build);
    expect(answer.status).toBe(200);
    expect(t.sent.map((s) => s.headers.authorization ?? "(renewal)")).toEqual([
      "Bearer access-0",
      "(renewal)",
      "Bearer access-1",
    ]);
  });

  it("a second 401 fails with signed_out and leaves the session stored", async () => {
    const t = setup({ stored: session() });
    t.answer("rest/v1/notes", reply(401));
    t.answer("auth/v1/token", sessionReply(1));
    t.answer("rest/v1/notes", reply(401));
    expect(await failure(t.client.authorized(build))).toEqual({ code: "signed_out", status: 401 });
    expect(t.stored()?.accessToken).toBe("access-1");
  });

  it("returns any other status unchanged, and abandons a request after 60 s as offline", async () => {
    const t = setup({ stored: session() });
    t.answer("rest/v1/notes", reply(503, { message: "down" }));
    expect((await t.client.authorized(build)).status).toBe(503);

    vi.useFakeTimers();
    t.answer("rest/v1/notes", "hang");
    const pending = failure(t.client.authorized(build));
    await vi.advanceTimersByTimeAsync(59_999);
    expect(t.sent).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toEqual({ code: "offline", status: 0 });
  });

  it("`can` is true only for the JSON value true", async () => {
    const cases: [string, boolean][] = [
      ["true", true],
      ['"true"', false],
      ["1", false],
      ["false", false],
      ["null", false],
      ["{}", false],
    ];
    for (const [body, expected] of cases) {
      const t = setup({ stored: session() });
      t.answer("rest/v1/rpc/can", reply(200, body));
      expect(await t.client.can("quillet.sync")).toBe(expected);
      expect(t.sent[0]).toMatchObject({
        method: "POST",
        url: "http://svc.test/rest/v1/rpc/can",
        body: { feature: "quillet.sync" },
        headers: { authorization: "Bearer access-0", "content-profile": "orvane", apikey: KEY },
      });
    }
    const t = setup({ stored: session() });
    t.answer("rest/v1/rpc/can", reply(404));
    expect(await failure(t.client.can("x"))).toEqual({ code: "server", status: 404 });
  });
});

describe("without a publishable key", () => {
  it("sends nothing: requests fail with not_configured, sign-out still forgets the session", async () => {
    const t = setup({ key: "", stored: session() });
    expect(await failure(t.client.requestCode("a@b.c"))).toEqual({ code: "not_configured", status: 0 });
    expect(await failure(t.client.can("x"))).toEqual({ code: "not_configured", status: 0 });
    await t.client.signOut();
    expect(t.sent).toEqual([]);
    expect(t.values.has(SESSION_KEY)).toBe(false);
  });
});

describe("signing out", () => {
  it("tells the service with the stored token, whatever it answers, and forgets the session", async () => {
    for (const answer of [reply(204), reply(500), "network"] as const) {
      const t = setup({ stored: session({ expiresAt: T0 }) });
      t.answer("auth/v1/logout", answer);
      await t.client.signOut();
      expect(t.sent.map((s) => [s.url, s.headers.authorization])).toEqual([
        ["http://svc.test/auth/v1/logout?scope=local", "Bearer access-0"],
      ]);
      expect(t.values.has(SESSION_KEY)).toBe(false);
      expect(await t.client.email()).toBeNull();
    }
    const none = setup();
    await none.client.signOut();
    expect(none.sent).toEqual([]);
    const failing = setup({ stored: session(), storeFails: "set" });
    failing.answer("auth/v1/logout", reply(204));
    expect(await failure(failing.client.signOut())).toEqual({ code: "not_saved", status: 0 });
  });
});

describe("pkcePair", () => {
  it("makes a 43-character verifier and its SHA-256 challenge in base64url", async () => {
    const { verifier, challenge } = await pkcePair();
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    const { createHash } = await import("node:crypto");
    expect(challenge).toBe(createHash("sha256").update(verifier).digest("base64url"));
    expect((await pkcePair()).verifier).not.toBe(verifier);
  });
});

describe("against the fake service", () => {
  it("signs in with Google through the authorize address and a PKCE exchange", async () => {
    const { createSyncService } = await import("../../../tests/fakes/syncService.mjs");
    const service = createSyncService({ publishableKey: KEY, googleEmail: "g@example.org" });
    const values = new Map<string, string | null>();
    const store = {
      get: async (k: string) => values.get(k) ?? null,
      set: async (k: string, v: string | null) => void values.set(k, v),
    };
    const client = new AccountClient({
      store,
      config: { url: "http://fake/", publishableKey: KEY },
      fetch: service.fetch,
    });
    const browse = (address: string) => {
      const reply = service.handle({ method: "GET", url: address });
      expect(reply.status).toBe(302);
      const back = new URL(reply.headers.Location);
      expect(back.origin + back.pathname).toBe("http://127.0.0.1:47213/callback");
      return back.searchParams.get("code") ?? "";
    };

    const pair = await pkcePair();
    const stolen = browse(client.googleUrl("http://127.0.0.1:47213/callback", pair.challenge));
    // A code exchanged with another verifier is refused, and spent.
    expect(await failure(client.exchangeCode(stolen, (await pkcePair()).verifier))).toEqual({
      code: "bad_code",
      status: 400,
    });
    expect(await failure(client.exchangeCode(stolen, pair.verifier))).toEqual({ code: "bad_code", status: 404 });

    const code = browse(client.googleUrl("http://127.0.0.1:47213/callback", pair.challenge));
    await client.exchangeCode(code, pair.verifier);
    expect(await client.email()).toBe("g@example.org");
    expect(await client.can("quillet.sync")).toBe(true);
  });
});
