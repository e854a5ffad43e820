// A fake of the hosted account and record-table service, for tests only: e-mail codes, sessions
// with expiring access tokens and revocable refresh tokens, the feature check, the account-key
// exchange and the "notes" table with its filters, ordering, upsert and refusals. `handle` is the
// service itself (used in-process through `fetch`); `listenSyncService` serves it on 127.0.0.1.
import { createHash } from "node:crypto";
import http from "node:http";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
export const MAX_BODY = 1_800_000;
export const MAX_ROWS = 200;

function json(status, value, headers = {}) {
  return { status, headers: { "Content-Type": "application/json", ...headers }, body: JSON.stringify(value) };
}

/** Microseconds since the epoch of a time stamp text, with or without a fraction and zone. */
export function stampMicros(text) {
  const match = /^(.*?T\d\d:\d\d:\d\d)(?:\.(\d+))?(Z|[+-]\d\d:\d\d)?$/.exec(text);
  if (!match) return NaN;
  const seconds = Date.parse(match[1] + (match[3] ?? "Z"));
  const fraction = (match[2] ?? "").padEnd(6, "0").slice(0, 6);
  return seconds * 1000 + Number(fraction);
}

function stampText(micros) {
  const ms = Math.floor(micros / 1000);
  const base = new Date(ms).toISOString().slice(0, 19);
  const fraction = String(micros - Math.floor(micros / 1_000_000) * 1_000_000).padStart(6, "0");
  return `${base}.${fraction}+00:00`;
}

/**
 * The service. Options: `publishableKey` (required on every request as `apikey`), `accessSeconds`
 * (life of an access token), `now` (a clock in milliseconds), `code` (the one-time code it e-mails).
 */
export function createSyncService(options = {}) {
  const key = options.publishableKey ?? "sb_publishable_" + "x".repeat(31);
  const now = options.now ?? Date.now;
  let accessSeconds = options.accessSeconds ?? 3600;
  let code = options.code ?? "123456";
  let googleEmail = options.googleEmail ?? "google.user@example.org";
  const googleCodes = new Map(); // one-time code → {challenge, email}
  let counter = 0;
  let lastMicros = 0;
  const users = new Map(); // email → {id, email, sync, accountKey}
  const access = new Map(); // token → {userId, expiresAt}
  const refresh = new Map(); // token → {userId, revoked}
  const rows = new Map(); // userId|id → row
  const log = [];
  const failures = []; // {match(request), status, body}
  let frozenStamp = null;

  const token = (kind) => `${kind}-${++counter}-${Math.random().toString(36).slice(2)}`;
  const userById = (id) => [...users.values()].find((u) => u.id === id);

  function user(email) {
    const normal = email.trim().toLowerCase();
    if (!users.has(normal)) {
      const n = users.size + 1;
      const id = `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
      users.set(normal, { id, email: normal, sync: true, accountKey: null });
    }
    return users.get(normal);
  }

  function session(u) {
    const a = token("access");
    const r = token("refresh");
    access.set(a, { userId: u.id, expiresAt: now() + accessSeconds * 1000 });
    refresh.set(r, { userId: u.id, revoked: false });
    return json(200, {
      access_token: a,
      refresh_token: r,
      expires_in: accessSeconds,
      token_type: "bearer",
      user: { id: u.id, email: u.email },
    });
  }

  function bearer(headers) {
    const value = headers.authorization ?? "";
    const t = value.startsWith("Bearer ") ? value.slice(7) : "";
    const entry = access.get(t);
    if (!entry || entry.expiresAt <= now()) return null;
    return userById(entry.userId) ?? null;
  }

  function stamp() {
    if (frozenStamp !== null) return frozenStamp;
    lastMicros = Math.max(lastMicros + 1, now() * 1000);
    return stampText(lastMicros);
  }

  function select(u, params) {
    let list = [...rows.values()].filter((r) => r.user_id === u.id);
    const gt = params.get("updated_at");
    if (gt !== null) {
      if (!gt.startsWith("gt.")) return json(400, { message: "bad filter" });
      const bound = stampMicros(gt.slice(3));
      list = list.filter((r) => stampMicros(r.updated_at) > bound);
    }
    const or = params.get("or");
    if (or !== null) {
      const m = /^\(updated_at\.gt\.(.+),and\(updated_at\.eq\.(.+),id\.gt\.(.+)\)\)$/.exec(or);
      if (!m || m[1] !== m[2]) return json(400, { message: "bad filter" });
      const t = stampMicros(m[1]);
      list = list.filter((r) => {
        const at = stampMicros(r.updated_at);
        return at > t || (at === t && r.id > m[3]);
      });
    }
    if (params.get("order") !== "updated_at.asc,id.asc") return json(400, { message: "bad order" });
    list.sort(
      (a, b) => stampMicros(a.updated_at) - stampMicros(b.updated_at) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
    );
    const limit = Number(params.get("limit") ?? "1000");
    return json(
      200,
      list.slice(0, limit).map(({ id, data, deleted, updated_at }) => ({ id, data, deleted, updated_at })),
    );
  }

  /** Why a row is refused, or null. */
  function refusal(row) {
    if (row === null || typeof row !== "object" || typeof row.id !== "string" || !UUID.test(row.id)) {
      return json(400, { code: "22P02", message: "invalid input syntax for type uuid" });
    }
    if (row.data === null || typeof row.data !== "object" || Array.isArray(row.data)) {
      return json(400, { code: "23502", message: "data must be an object" });
    }
    const empty = Object.keys(row.data).length === 0;
    if (row.deleted !== true && empty) return json(422, { code: "23514", message: "a live row needs a record" });
    if (!empty && (row.data.v !== 1 || typeof row.data.path !== "string" || typeof row.data.doc !== "string")) {
      return json(422, { code: "23514", message: "not a record" });
    }
    return null;
  }

  function upsert(u, params, body) {
    if (params.get("on_conflict") !== "user_id,id") return json(400, { message: "on_conflict" });
    if (Buffer.byteLength(body, "utf8") > MAX_BODY) return json(413, { message: "Payload Too Large" });
    let list;
    try {
      list = JSON.parse(body);
    } catch {
      return json(400, { code: "PGRST102", message: "Empty or invalid json" });
    }
    if (!Array.isArray(list)) return json(400, { message: "expected an array" });
    if (list.length > MAX_ROWS) return json(400, { message: "too_many_records" });
    if (!u.sync) return json(403, { code: "42501", message: "permission denied for table notes" });
    for (const row of list) {
      const refused = refusal(row);
      if (refused) return refused;
    }
    const at = stamp();
    for (const row of list) {
      rows.set(`${u.id}|${row.id}`, {
        id: row.id,
        user_id: u.id,
        data: row.deleted === true ? {} : row.data,
        deleted: row.deleted === true,
        updated_at: at,
      });
    }
    return { status: 201, headers: {}, body: "" };
  }

  /** The browser's leg of Google sign-in: the user is signed in there and sent back with a one-time code. */
  function authorize(params) {
    const redirect = params.get("redirect_to");
    const challenge = params.get("code_challenge");
    if (
      params.get("provider") !== "google" ||
      !redirect ||
      !challenge ||
      params.get("code_challenge_method") !== "s256"
    ) {
      return json(400, { error: "invalid_request" });
    }
    const one = token("google");
    googleCodes.set(one, { challenge, email: googleEmail });
    const target = new URL(redirect);
    target.searchParams.set("code", one);
    return { status: 302, headers: { Location: target.toString() }, body: "" };
  }

  function route(method, url, headers, body) {
    if (method === "OPTIONS") return { status: 204, headers: {}, body: "" };
    // A browser navigation: it carries no key.
    if (method === "GET" && url.pathname === "/auth/v1/authorize") return authorize(url.searchParams);
    if (headers.apikey !== key) return json(401, { message: "Invalid API key" });
    const { pathname, searchParams } = url;
    const read = () => {
      try {
        return JSON.parse(body || "null");
      } catch {
        return null;
      }
    };
    if (method === "POST" && pathname === "/auth/v1/otp") {
      const b = read();
      if (typeof b?.email !== "string") return json(400, { msg: "email" });
      user(b.email);
      return json(200, {});
    }
    if (method === "POST" && pathname === "/auth/v1/verify") {
      const b = read();
      if (b?.type !== "email" || typeof b.email !== "string" || b.token !== code) {
        return json(403, { error_code: "otp_expired", msg: "Token has expired or is invalid" });
      }
      return session(user(b.email));
    }
    if (method === "POST" && pathname === "/auth/v1/token") {
      const grant = searchParams.get("grant_type");
      const b = read();
      if (grant === "pkce") {
        const entry = googleCodes.get(b?.auth_code);
        googleCodes.delete(b?.auth_code); // used once, right or wrong
        if (!entry) return json(404, { error_code: "flow_state_not_found" });
        const proof = createHash("sha256")
          .update(String(b.code_verifier ?? ""))
          .digest("base64url");
        if (proof !== entry.challenge) return json(400, { error_code: "bad_code_verifier" });
        return session(user(entry.email));
      }
      if (grant === "refresh_token") {
        const entry = refresh.get(b?.refresh_token);
        if (!entry || entry.revoked) return json(400, { error_code: "refresh_token_not_found" });
        entry.revoked = true; // refresh tokens are used once
        return session(userById(entry.userId));
      }
      return json(400, { error_code: "unsupported_grant_type" });
    }
    if (method === "POST" && pathname === "/auth/v1/logout") {
      const u = bearer(headers);
      if (u) for (const entry of refresh.values()) if (entry.userId === u.id) entry.revoked = true;
      return { status: 204, headers: {}, body: "" };
    }
    if (!pathname.startsWith("/rest/v1/")) return json(404, { message: "not found" });
    const u = bearer(headers);
    if (!u) return json(401, { code: "PGRST301", message: "JWT expired" });
    if (method === "POST" && pathname === "/rest/v1/rpc/can") {
      if (headers["content-profile"] !== "orvane") return json(406, { message: "schema" });
      const b = read();
      return json(200, b?.feature === "quillet.sync" ? u.sync : false);
    }
    if (method === "POST" && pathname === "/rest/v1/rpc/account_key") {
      if (headers["content-profile"] !== "orvane") return json(406, { message: "schema" });
      return json(200, u.accountKey);
    }
    if (pathname === "/rest/v1/notes") {
      if (headers["accept-profile"] !== "quillet") return json(406, { message: "schema" });
      if (method === "GET") {
        if (!u.sync) return json(403, { code: "42501", message: "permission denied for table notes" });
        return select(u, searchParams);
      }
      if (method === "POST") {
        if (headers["content-profile"] !== "quillet") return json(406, { message: "schema" });
        return upsert(u, searchParams, body);
      }
    }
    return json(404, { message: "not found" });
  }

  function handle({ method, url, headers, body }) {
    const parsed = new URL(url, "http://fake");
    const lower = Object.fromEntries(Object.entries(headers ?? {}).map(([k, v]) => [k.toLowerCase(), String(v)]));
    const request = { method, path: parsed.pathname, query: parsed.search, headers: lower, body: body ?? "" };
    log.push(request);
    const failure = failures.findIndex((f) => f.match(request));
    if (failure >= 0) {
      const f = failures[failure];
      if (--f.times <= 0) failures.splice(failure, 1);
      return json(f.status, f.body ?? { message: "injected failure" });
    }
    return route(method, parsed, lower, body ?? "");
  }

  return {
    handle,
    /** Requests received, oldest first: {method, path, query, headers, body}. */
    log,
    /** A `fetch` that reaches the service in-process. */
    async fetch(input, init = {}) {
      const url = typeof input === "string" ? input : input.url;
      if (init.signal?.aborted) throw new DOMException("aborted", "AbortError");
      const headers = init.headers instanceof Headers ? Object.fromEntries(init.headers) : (init.headers ?? {});
      const reply = handle({ method: init.method ?? "GET", url, headers, body: init.body ?? "" });
      const status = reply.status;
      return new Response(status === 204 || status === 201 ? null : reply.body, { status, headers: reply.headers });
    },
    user,
    rows: (email) => [...rows.values()].filter((r) => r.user_id === user(email).id),
    /** Grants or withdraws the sync right. */
    setSync(email, allowed) {
      user(email).sync = allowed;
    },
    setAccountKey(email, value) {
      user(email).accountKey = value;
    },
    setGoogleEmail(value) {
      googleEmail = value;
    },
    setCode(value) {
      code = value;
    },
    setAccessSeconds(value) {
      accessSeconds = value;
    },
    /** Ends every access token now; refresh tokens stay good. */
    expireAccess() {
      for (const entry of access.values()) entry.expiresAt = 0;
    },
    /** Refuses every refresh token given so far. */
    revokeRefresh() {
      for (const entry of refresh.values()) entry.revoked = true;
    },
    /** Gives every write the same time stamp until called with null. */
    freezeStamp(text) {
      frozenStamp = text;
    },
    /** Answers the next `times` requests that `match` accepts with `status` (and `body`). */
    fail(match, status, body, times = 1) {
      failures.push({ match, status, body, times });
    },
    /** Puts a row as another device would (a stamp of its own unless given). */
    putRow(email, row) {
      const u = user(email);
      rows.set(`${u.id}|${row.id}`, { user_id: u.id, deleted: false, updated_at: stamp(), ...row });
    },
  };
}

const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Headers": "*",
  "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
  "Access-Control-Max-Age": "600",
};

/**
 * Serves the service on 127.0.0.1. `close` makes it unreachable (the port is closed, so requests
 * fail as they do offline) and `open` serves it again on the same port.
 */
export async function listenSyncService(service, port = 0) {
  const sockets = new Set();
  let server = null;
  async function open() {
    server = http.createServer((req, res) => {
      const chunks = [];
      req.on("data", (c) => chunks.push(c));
      req.on("end", () => {
        const reply = service.handle({
          method: req.method,
          url: req.url,
          headers: req.headers,
          body: Buffer.concat(chunks).toString("utf8"),
        });
        res.writeHead(reply.status, { ...CORS, ...reply.headers }).end(reply.body);
      });
    });
    server.on("connection", (socket) => {
      sockets.add(socket);
      socket.on("close", () => sockets.delete(socket));
    });
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(port, "127.0.0.1", resolve);
    });
    port = server.address().port;
  }
  await open();
  return {
    get url() {
      return `http://127.0.0.1:${port}`;
    },
    open,
    close() {
      const closing = new Promise((resolve) => server.close(() => resolve()));
      for (const socket of sockets) socket.destroy();
      return closing;
    },
  };
}
