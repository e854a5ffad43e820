import { beforeEach, describe, expect, it } from "vitest";
import { createSyncService, type FakeRequest, type SyncService } from "../../../tests/fakes/syncService.mjs";
import { AccountError } from "./accountError";
import type { SyncRecord } from "./syncRecords";
import { cursorWithOverlap, SyncTable, type PulledChange, type SyncQueue, type TableAccount } from "./syncTable";
import { memoryStore, testAccount, type TestAccount } from "./tableTesting.testing";

const uuid = (n: number) => `00000000-0000-4000-8000-${n.toString(16).padStart(12, "0")}`;
const record = (path: string, doc = "AA=="): SyncRecord => ({ v: 1, path, doc });

let service: SyncService;
let account: TestAccount;
let store: ReturnType<typeof memoryStore>;
let table: SyncTable;

const posts = () => service.log.filter((r) => r.method === "POST" && r.path === "/rest/v1/notes");
const gets = () => service.log.filter((r) => r.method === "GET" && r.path === "/rest/v1/notes");
const bodyIds = (r: FakeRequest) => (JSON.parse(r.body) as { id: string }[]).map((row) => row.id);
const stored = (): SyncQueue => JSON.parse(store.values.get("sync-quillet.notes") ?? "null");

function makeTable(over: Partial<TableAccount> = {}) {
  table = new SyncTable("quillet", "notes", { ...account, ...over }, store, () => 1234);
}

beforeEach(async () => {
  service = createSyncService();
  account = testAccount(service);
  store = memoryStore();
  await account.signIn("a@example.com");
  makeTable();
});

describe("pushing", () => {
  it("sends 450 small records as batches of 200, 200 and 50 in ascending id order, with the upsert headers", async () => {
    const ids = Array.from({ length: 450 }, (_, i) => uuid(i + 1)).reverse();
    for (const id of ids) await table.put(id, record(id));
    await table.push();
    expect(posts().map((r) => bodyIds(r).length)).toEqual([200, 200, 50]);
    expect(posts().flatMap(bodyIds)).toEqual([...ids].sort());
    expect(posts()[0].query).toBe("?on_conflict=user_id,id");
    expect(posts()[0].headers).toMatchObject({
      "accept-profile": "quillet",
      "content-profile": "quillet",
      prefer: "resolution=merge-duplicates,return=minimal",
    });
    expect(stored().pending).toEqual({});
    expect(service.rows("a@example.com")).toHaveLength(450);
  });

  it("queues an upper-case id in lower case and refuses an id that is not a UUID", async () => {
    await table.put(uuid(10).toUpperCase(), record("n"));
    expect(Object.keys(stored().pending)).toEqual([uuid(10)]);
    await expect(table.put("note-1", record("n"))).rejects.toEqual(new AccountError("bad_record"));
  });

  it("holds an id of a stored queue that is not a UUID as rejected with status 0", async () => {
    store.values.set(
      "sync-quillet.notes",
      JSON.stringify({
        pending: { bad: { data: {}, deleted: true, rev: 1 } },
        cursor: null,
        owner: await account.userId(),
      }),
    );
    makeTable();
    await table.push();
    expect(table.holdOf("bad")).toEqual({ reason: "rejected", status: 0 });
    expect(posts()).toHaveLength(0);
  });

  it("sends a row of 1,799,998 bytes alone and holds one of 1,799,999 bytes as too large", async () => {
    const rowOf = (id: string, size: number) => {
      const bare = JSON.stringify({ id, data: record("n", ""), deleted: false });
      // "é" is two UTF-8 bytes: the size counts bytes, not characters.
      const pad = size - bare.length;
      return record("n", "é".repeat(Math.floor(pad / 2)) + "A".repeat(pad % 2));
    };
    await table.put(uuid(1), rowOf(uuid(1), 1_799_998));
    await table.put(uuid(2), rowOf(uuid(2), 1_799_999));
    await table.put(uuid(3), record("small"));
    await table.push();
    expect(posts().map(bodyIds)).toEqual([[uuid(1)], [uuid(3)]]);
    expect(new TextEncoder().encode(posts()[0].body).length).toBe(1_800_000);
    expect(table.holdOf(uuid(2))).toEqual({ reason: "too_large" });
    expect(Object.keys(stored().pending)).toEqual([uuid(2)]);
  });

  it("halves a refused batch down to the bad record: 8, 4, 2, 1, 1, 2 and 4 rows", async () => {
    await table.put(uuid(1), { v: 2 } as unknown as SyncRecord);
    for (let n = 2; n <= 8; n++) await table.put(uuid(n), record(`n${n}`));
    await table.push();
    expect(posts().map((r) => bodyIds(r).length)).toEqual([8, 4, 2, 1, 1, 2, 4]);
    expect(table.holdOf(uuid(1))).toEqual({ reason: "too_large" }); // the fake refuses it with code 23514
    expect(Object.keys(stored().pending)).toEqual([uuid(1)]);
    expect(service.rows("a@example.com")).toHaveLength(7);
  });

  it.each([
    [422, { code: "P0001" }, { reason: "rejected", status: 422 }],
    [409, {}, { reason: "rejected", status: 409 }],
    [413, {}, { reason: "too_large" }],
    [400, { code: "23514" }, { reason: "too_large" }],
  ])("a single row refused with %i %j is held", async (status, body, hold) => {
    await table.put(uuid(1), record("n"));
    service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", status, body);
    await table.push();
    expect(table.holdOf(uuid(1))).toEqual(hold);
    // Held: not sent again until it is queued again.
    await table.push();
    expect(posts()).toHaveLength(1);
    await table.put(uuid(1), record("n2"));
    await table.push();
    expect(posts()).toHaveLength(2);
    expect(stored().pending).toEqual({});
  });

  it("fails the push with server on too_many_records and holds nothing", async () => {
    await table.put(uuid(1), record("n"));
    service.fail((r) => r.method === "POST", 400, { message: "too_many_records" });
    await expect(table.push()).rejects.toEqual(new AccountError("server", 400));
    expect(table.holdOf(uuid(1))).toBeUndefined();
    expect(Object.keys(stored().pending)).toEqual([uuid(1)]);
  });

  it.each([[500], [404]])("a refusal that is not about a record (%i) fails with server", async (status) => {
    await table.put(uuid(1), record("n"));
    service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", status, {}, 2);
    await expect(table.push()).rejects.toMatchObject({ code: "server", status });
  });

  it("a 403 with the feature closed is not_allowed; open and 42501 on one row holds it", async () => {
    await table.put(uuid(1), record("n"));
    service.setSync("a@example.com", false);
    await expect(table.push()).rejects.toEqual(new AccountError("not_allowed", 403));
    service.setSync("a@example.com", true);
    service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", 403, { code: "42501" });
    await table.push();
    expect(table.holdOf(uuid(1))).toEqual({ reason: "rejected", status: 403 });
    // A 403 with another code while the feature is open is the server's fault.
    await table.put(uuid(1), record("n"));
    service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", 403, { code: "other" });
    await expect(table.push()).rejects.toEqual(new AccountError("server", 403));
  });

  it("keeps a change queued again while its batch is on the wire", async () => {
    await table.put(uuid(1), record("first"));
    await table.put(uuid(2), record("other"));
    makeTable({
      authorized: async (build) => {
        const reply = await account.authorized(build);
        await table.put(uuid(1), record("second"));
        return reply;
      },
    });
    await table.push();
    expect(stored().pending[uuid(1)].data).toEqual(record("second"));
    expect(stored().pending[uuid(2)]).toBeUndefined();
    expect(stored().lastRev).toBe(3);
  });

  it("fails a batch with signed_out when another user signed in meanwhile", async () => {
    for (let n = 1; n <= 250; n++) await table.put(uuid(n), record(`n${n}`));
    let sent = 0;
    makeTable({
      authorized: async (build) => {
        const reply = await account.authorized(build);
        if (++sent === 1) await account.signIn("b@example.com");
        return reply;
      },
    });
    await expect(table.push()).rejects.toEqual(new AccountError("signed_out"));
    expect(posts()).toHaveLength(1);
  });
});

describe("pulling", () => {
  const collect = async () => {
    const pages: PulledChange[][] = [];
    await table.pull(async (changes) => {
      pages.push(changes);
    });
    return pages;
  };

  it("pages 1,000 rows with equal time stamps without skipping or repeating one", async () => {
    service.freezeStamp("2025-03-01T10:00:00.500000+00:00");
    for (let n = 1; n <= 1000; n++) service.putRow("a@example.com", { id: uuid(n), data: record(`n${n}`) });
    const pages = await collect();
    expect(pages.map((p) => p.length)).toEqual([500, 500]);
    expect(gets()).toHaveLength(3);
    expect(new Set(pages.flat().map((c) => c.id)).size).toBe(1000);
    const third = new URLSearchParams(gets()[2].query);
    expect(third.get("or")).toBe(
      `(updated_at.gt.2025-03-01T10:00:00.500000+00:00,and(updated_at.eq.2025-03-01T10:00:00.500000+00:00,id.gt.${uuid(1000)}))`,
    );
    expect(stored().cursor).toBe("2025-03-01T10:00:00.500000+00:00");
  });

  it("asks from the cursor less ten seconds, so the overlap comes again", async () => {
    expect(cursorWithOverlap("2025-03-01T10:00:00.123456+00:00")).toBe("2025-03-01T09:59:50Z");
    expect(cursorWithOverlap("yesterday")).toBeNull();
    service.freezeStamp("2025-03-01T10:00:00.123456+00:00");
    service.putRow("a@example.com", { id: uuid(1), data: record("n") });
    await collect();
    const pages = await collect();
    expect(new URLSearchParams(gets()[1].query).get("updated_at")).toBe("gt.2025-03-01T09:59:50Z");
    expect(gets()[1].query).toContain("updated_at=gt.2025-03-01T09%3A59%3A50Z");
    expect(pages.flat().map((c) => c.id)).toEqual([uuid(1)]);
  });

  it("hands a row with a pending edit on as queued, skips one with a pending deletion, and moves the cursor past both", async () => {
    await table.put(uuid(1), record("local edit"));
    await table.delete(uuid(2));
    service.freezeStamp("2025-03-01T10:00:00.000001+00:00");
    service.putRow("a@example.com", { id: uuid(1), data: record("remote") });
    service.putRow("a@example.com", { id: uuid(2), data: record("remote 2") });
    service.putRow("a@example.com", { id: uuid(3), deleted: true, data: {} });
    service.putRow("a@example.com", { id: uuid(4), data: [] as unknown as Record<string, unknown> });
    const pages = await collect();
    expect(pages.flat()).toEqual([
      { id: uuid(1), data: record("remote"), deleted: false, queued: true },
      { id: uuid(3), data: {}, deleted: true },
    ]);
    expect(stored().cursor).toBe("2025-03-01T10:00:00.000001+00:00");
  });

  it("a 403 is not_allowed when the feature is closed, server when it is open", async () => {
    service.setSync("a@example.com", false);
    await expect(collect()).rejects.toEqual(new AccountError("not_allowed", 403));
    service.setSync("a@example.com", true);
    service.fail((r) => r.method === "GET", 403, {});
    await expect(collect()).rejects.toEqual(new AccountError("server", 403));
    service.fail((r) => r.method === "GET", 200, { not: "an array" });
    await expect(collect()).rejects.toEqual(new AccountError("server", 200));
  });

  it("stops without moving the cursor when another user signs in while applying", async () => {
    service.putRow("a@example.com", { id: uuid(1), data: record("n") });
    await table.pull(async () => {
      await account.signIn("b@example.com");
      await table.bind();
    });
    expect(stored().owner).toBe(service.user("b@example.com").id);
    expect(stored().cursor).toBeNull();
  });
});

describe("the queue and its owner", () => {
  it("parks a user's unsent changes when another signs in and gives them back later", async () => {
    const a = service.user("a@example.com").id;
    const b = service.user("b@example.com").id;
    await table.put(uuid(1), record("a's"));
    service.putRow("a@example.com", { id: uuid(9), data: record("n") });
    await table.pull(async () => {});
    expect(stored().cursor).not.toBeNull();

    await account.signIn("b@example.com");
    await table.bind();
    expect(stored()).toMatchObject({ owner: b, cursor: null, pending: {}, parked: { [a]: { [uuid(1)]: {} } } });
    await table.put(uuid(2), record("b's"));

    await account.signIn("a@example.com");
    const queue = await table.bind();
    expect(Object.keys(queue.pending)).toEqual([uuid(1)]);
    expect(Object.keys(queue.parked ?? {})).toEqual([b]);
    expect(queue.cursor).toBeNull();
  });

  it("gives changes queued before anyone signed in to the first user", async () => {
    account.forget();
    await table.put(uuid(1), record("n"));
    expect(stored().owner).toBeUndefined();
    await account.signIn("a@example.com");
    expect(Object.keys((await table.bind()).pending)).toEqual([uuid(1)]);
    expect(stored().owner).toBe(service.user("a@example.com").id);
  });

  it("sets a damaged queue aside and starts a new one", async () => {
    store.values.set("sync-quillet.notes", '{"pending": []}');
    makeTable();
    const queue = await table.bind();
    expect(queue.pending).toEqual({});
    expect(store.values.get("sync-quillet.notes.corrupt-1234")).toBe('{"pending": []}');
    expect(table.takeSetAside()).toBe(true);
    expect(table.takeSetAside()).toBe(false);
  });

  it("fails with not_saved when the damaged queue cannot be set aside, and reads again next time", async () => {
    store.values.set("sync-quillet.notes", "not json");
    store.failSets = true;
    makeTable();
    await expect(table.bind()).rejects.toEqual(new AccountError("not_saved"));
    store.failSets = false;
    await table.bind();
    expect(store.values.get("sync-quillet.notes.corrupt-1234")).toBe("not json");
  });

  it("reports a failed save as not_saved without stopping later operations", async () => {
    await table.bind();
    store.failSets = true;
    await expect(table.put(uuid(1), record("n"))).rejects.toEqual(new AccountError("not_saved"));
    store.failSets = false;
    await table.put(uuid(2), record("n"));
    expect(Object.keys(stored().pending).sort()).toEqual([uuid(1), uuid(2)]);
  });
});
