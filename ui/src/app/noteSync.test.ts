import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSyncService, type SyncService } from "../../../tests/fakes/syncService.mjs";
import { AccountError } from "../account/accountError";
import { readSyncRecord } from "../account/syncRecords";
import { applyTextDiff, INBOX_ID, noteDoc, noteDocText } from "../model/notes";
import { ACCOUNT_KEY_OK, openDevice, type Device } from "./noteSync.testing";

let service: SyncService;
const opened: Device[] = [];

beforeEach(() => {
  service = createSyncService();
});
afterEach(() => {
  for (const device of opened.splice(0)) {
    device.cloud.stop();
    device.detach();
  }
  vi.useRealTimers();
});

async function device(files: Record<string, string> = {}, options: Parameters<typeof openDevice>[1] = {}) {
  const d = await openDevice(service, { files, ...options });
  opened.push(d);
  return d;
}

async function signedIn(files: Record<string, string> = {}, email = "a@example.com") {
  const d = await device(files);
  await d.cloud.verify(email, "123456");
  await d.cloud.sync();
  return d;
}

const serverText = (email: string, path: string) => {
  for (const row of service.rows(email)) {
    const record = readSyncRecord(row.data);
    if (record?.path === path && !row.deleted) return noteDocText(noteDoc(record.doc, null)).toString();
  }
  return undefined;
};
/** Types into a note as a bound editor does, and saves. */
async function typeInto(d: Device, id: string, change: (text: string) => string) {
  d.store.open(id);
  await vi.waitFor(() => expect(d.store.getState().note?.id).toBe(id));
  const note = d.store.getState().note!;
  const next = change(note.ytext.toString());
  applyTextDiff(note.ytext.doc!, next, "editor");
  d.store.edit(next);
  await d.store.flush();
}

const notesRequests = (method: string) => service.log.filter((r) => r.method === method && r.path === "/rest/v1/notes");

describe("a sync cycle", () => {
  it("uploads every local note on a user's first cycle and records what it sent", async () => {
    const a = await signedIn({ [INBOX_ID]: "milk\n", "Work/Plan": "1 + 2\n" });
    expect(a.cloud.now()).toMatchObject({ email: "a@example.com", busy: false, error: null });
    expect(a.cloud.now().last).not.toBeNull();
    expect(serverText("a@example.com", INBOX_ID)).toBe("milk\n");
    expect(serverText("a@example.com", "Work/Plan")).toBe("1 + 2\n");
    const userId = service.user("a@example.com").id;
    expect(Object.keys(JSON.parse(a.values.get(`quillet-sent-${userId}`)!))).toHaveLength(2);
    // The session and the account key are the only secrets.
    expect(a.sets.filter(([, , secret]) => secret).map(([key]) => key)).toEqual([]);
  });

  it("brings a note written on one device to another, and an edit back", async () => {
    const a = await signedIn({ Shop: "bread\n" });
    const b = await signedIn({}, "a@example.com");
    expect(b.disk.text("Shop")).toBe("bread\n");
    await typeInto(b, "Shop", () => "bread\nbutter\n");
    await b.cloud.sync();
    await a.cloud.sync();
    expect(a.disk.text("Shop")).toBe("bread\nbutter\n");
  });

  it("skips a record pulled again through the cursor overlap without writing anything", async () => {
    const a = await signedIn({ Shop: "bread\n" });
    const b = await signedIn({}, "a@example.com");
    const writes = () => b.disk.calls.filter((c) => c.member === "writeNote" || c.member === "writeNoteChecked").length;
    const before = writes();
    await b.cloud.sync();
    await b.cloud.sync();
    expect(writes()).toBe(before);
    expect(a.cloud.now().error).toBeNull();
  });

  it("adopts the remote document when an unsynced note holds the same text, without rewriting it", async () => {
    await signedIn({ Shop: "bread\n" });
    const b = await device({ Shop: "bread\n" });
    await b.cloud.verify("a@example.com", "123456");
    await b.cloud.sync();
    const shopWrites = b.disk.calls.filter((c) => String(c.member).startsWith("writeNote") && c.args[0] === "Shop");
    expect(shopWrites).toEqual([]);
    expect(service.rows("a@example.com").filter((r) => readSyncRecord(r.data)?.path === "Shop")).toHaveLength(1);
  });

  it("joins an unsynced Inbox with the remote one: remote text, a blank line, the local text", async () => {
    await signedIn({ [INBOX_ID]: "bread" });
    const b = await device({ [INBOX_ID]: "milk" });
    await b.cloud.verify("a@example.com", "123456");
    await b.cloud.sync();
    expect(b.disk.text(INBOX_ID)).toBe("bread\n\nmilk\n");
    expect(serverText("a@example.com", INBOX_ID)).toBe("bread\n\nmilk\n");
    // The editor shows the joined document, and what is typed there is saved.
    expect(b.store.getState().note?.ytext.toString()).toBe("bread\n\nmilk\n");
    await typeInto(b, INBOX_ID, (text) => `${text}eggs\n`);
    expect(b.disk.text(INBOX_ID)).toBe("bread\n\nmilk\neggs\n");
    expect(service.rows("a@example.com")).toHaveLength(1);
  });

  it("creates a remote note under a free name when an unsynced note with other text holds its name", async () => {
    await signedIn({ Shop: "bread\n" });
    const b = await device({ Shop: "nails\n" });
    await b.cloud.verify("a@example.com", "123456");
    await b.cloud.sync();
    expect(b.disk.text("Shop")).toBe("nails\n");
    expect(b.disk.text("Shop 2")).toBe("bread\n");
    const paths = service.rows("a@example.com").map((r) => readSyncRecord(r.data)?.path);
    expect(paths.sort()).toEqual([INBOX_ID, "Shop", "Shop 2"].sort());
  });

  it("follows a remote rename, and merges in place when the new name is taken here", async () => {
    const a = await signedIn({ Shop: "bread\n", Tools: "saw\n" });
    const b = await signedIn({}, "a@example.com");
    a.store.rename("Shop", "Food");
    await a.idle();
    await a.cloud.sync();
    await b.cloud.sync();
    expect(b.disk.text("Food")).toBe("bread\n");
    expect(b.disk.text("Shop")).toBeUndefined();

    await b.store.create(null, { name: "Garage", text: "mine\n" });
    await b.idle();
    a.store.rename("Tools", "Garage");
    await a.idle();
    await a.cloud.sync();
    await b.cloud.sync();
    expect(b.disk.text("Tools")).toBe("saw\n");
  });

  it("keeps the Inbox when the server says it was deleted, and uploads it again", async () => {
    const a = await signedIn({ [INBOX_ID]: "milk\n" });
    const id = a.store.docs.idOf(INBOX_ID)!;
    service.putRow("a@example.com", { id, deleted: true, data: {} });
    await a.cloud.sync();
    expect(a.disk.text(INBOX_ID)).toBe("milk\n");
    const row = service.rows("a@example.com").find((r) => r.id === id)!;
    expect(row.deleted).toBe(false);
  });

  it("keeps a local tag change over a remote one and uploads it", async () => {
    const a = await signedIn({ Shop: "bread\n" });
    const b = await signedIn({}, "a@example.com");
    a.store.setTags("Shop", ["remote"]);
    await a.idle();
    await a.cloud.sync();
    b.store.setTags("Shop", ["local"]);
    await b.idle();
    await b.cloud.sync();
    expect(b.store.getState().marks["Shop"]?.tags).toEqual(["local"]);
    const id = b.store.docs.idOf("Shop")!;
    expect(readSyncRecord(service.rows("a@example.com").find((r) => r.id === id)!.data)?.mark.tags).toEqual(["local"]);
  });

  it("copies a remote tag change to a note unchanged here", async () => {
    const a = await signedIn({ Shop: "bread\n" });
    const b = await signedIn({}, "a@example.com");
    a.store.setTags("Shop", ["food"]);
    await a.idle();
    await a.cloud.sync();
    await b.cloud.sync();
    expect(b.store.getState().marks["Shop"]?.tags).toEqual(["food"]);
  });

  it("merges a pulled edit into a note whose own edit still waits to go up, and sends both", async () => {
    const a = await signedIn({ Shop: "bread\n" });
    const b = await signedIn({}, "a@example.com");
    await typeInto(a, "Shop", () => "bread\nfrom a\n");
    service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", 503);
    await a.cloud.sync();
    expect(a.cloud.now().error).toBe("server");

    await typeInto(b, "Shop", () => "from b\nbread\n");
    await b.cloud.sync();

    await a.cloud.sync();
    expect(a.disk.text("Shop")).toBe("from b\nbread\nfrom a\n");
    expect(serverText("a@example.com", "Shop")).toBe("from b\nbread\nfrom a\n");
    await b.cloud.sync();
    expect(b.disk.text("Shop")).toBe("from b\nbread\nfrom a\n");
  });

  it("trashes a note deleted on another device", async () => {
    const a = await signedIn({ Shop: "bread\n" });
    const b = await signedIn({}, "a@example.com");
    a.store.remove("Shop");
    await a.idle();
    await a.cloud.sync();
    expect(service.rows("a@example.com")[0].deleted).toBe(true);
    await b.cloud.sync();
    expect(b.disk.text("Shop")).toBeUndefined();
    expect([...b.disk.trash.values()].map((t) => t.text)).toEqual(["bread\n"]);
  });

  it("does nothing while signed out, stopped or without the sync right", async () => {
    const a = await device({ Shop: "x" });
    const before = a.cloud.now();
    await a.cloud.sync();
    expect(a.cloud.now()).toBe(before);

    await a.cloud.verify("a@example.com", "123456");
    await a.cloud.sync();
    const requests = service.log.length;
    a.cloud.stop();
    const stopped = a.cloud.now();
    await a.cloud.sync();
    expect(a.cloud.now()).toBe(stopped);

    const b = await device({ Shop: "y" });
    service.setSync("b@example.com", false);
    await b.cloud.verify("b@example.com", "123456");
    const count = notesRequests("GET").length;
    await b.cloud.sync();
    expect(b.cloud.now().rights.sync).toBe(false);
    expect(notesRequests("GET").length).toBe(count);
    expect(service.log.length).toBeGreaterThan(requests);
  });
});

describe("the store during a cycle", () => {
  it("opens, creates, renames and deletes notes while a read of the notes table waits", async () => {
    const d = await signedIn({ [INBOX_ID]: "milk\n", Other: "other\n", Old: "old\n", Gone: "gone\n" });
    const b = await signedIn({}, "a@example.com");
    await typeInto(b, "Other", () => "other\nfrom b\n");
    await b.cloud.sync();

    const fetch = service.fetch.bind(service);
    let release = () => {};
    let held = false;
    service.fetch = async (input: Parameters<typeof fetch>[0], init?: RequestInit) => {
      if ((init?.method ?? "GET") === "GET" && (input as string).includes("/rest/v1/notes?") && !held) {
        held = true;
        await new Promise<void>((resolve) => (release = resolve));
      }
      return fetch(input, init);
    };
    const cycle = d.cloud.sync();
    await vi.waitFor(() => expect(held).toBe(true));

    d.store.open("Other");
    await vi.waitFor(() => expect(d.store.getState().note?.id).toBe("Other"), { timeout: 500 });
    expect(await d.store.create(null, { name: "New", text: "new\n" })).toBe("New");
    d.store.rename("Old", "Renamed");
    d.store.remove("Gone");
    await vi.waitFor(() => expect([...d.store.getState().order].sort()).toEqual([INBOX_ID, "New", "Other", "Renamed"].sort()), {
      timeout: 500,
    });
    expect(d.cloud.now().busy).toBe(true);

    release();
    await cycle;
    expect(d.cloud.now().error).toBeNull();
    expect(d.disk.text("Other")).toBe("other\nfrom b\n");
    expect(d.store.latestText("Other")).toBe("other\nfrom b\n");
    await d.cloud.sync();
    expect(serverText("a@example.com", "New")).toBe("new\n");
    expect(serverText("a@example.com", "Renamed")).toBe("old\n");
    expect(serverText("a@example.com", "Gone")).toBeUndefined();
  });
});

/** Holds the next read of the notes table until the returned function is called. */
function holdNextPull(): { held: () => boolean; release: () => void } {
  const fetch = service.fetch.bind(service);
  let release = () => {};
  let held = false;
  service.fetch = async (input: Parameters<typeof fetch>[0], init?: RequestInit) => {
    if ((init?.method ?? "GET") === "GET" && (input as string).includes("/rest/v1/notes?") && !held) {
      held = true;
      await new Promise<void>((resolve) => (release = resolve));
    }
    return fetch(input, init);
  };
  return { held: () => held, release: () => release() };
}

/** Types keys one at a time into the shown note, as a bound editor does, without saving. */
function typeKeys(d: Device, keys: string) {
  for (const key of keys) {
    const ytext = d.store.getState().note!.ytext;
    applyTextDiff(ytext.doc!, ytext.toString() + key, "editor");
    d.store.edit(() => ytext.toString());
  }
}

describe("joining and adopting while the user types", () => {
  it("joins the Inbox with a change another program made to its file during the cycle, against the file's text", async () => {
    await signedIn({ [INBOX_ID]: "bread\n" });
    const b = await device({ [INBOX_ID]: "milk\n" });
    await b.cloud.verify("a@example.com", "123456");
    const pull = holdNextPull();
    const cycle = b.cloud.sync();
    await vi.waitFor(() => expect(pull.held()).toBe(true));
    b.disk.put(INBOX_ID, "milk\noutside\n");
    pull.release();
    await cycle;
    await b.idle();
    expect(b.disk.text(INBOX_ID)).toBe("bread\n\nmilk\noutside\n");
    expect(b.store.getState().note?.ytext.toString()).toBe("bread\n\nmilk\noutside\n");
  });

  it.each([
    ["the Inbox joined", INBOX_ID, { [INBOX_ID]: "bread\n" }, { [INBOX_ID]: "milk\n" }, "bread\n\nmilk\neggs"],
    ["a note of the same text adopted", "Shop", { Shop: "bread\n" }, { Shop: "bread\n" }, "bread\neggs"],
  ])("keeps what is typed while %s takes another device's document", async (_, id, there, here, expected) => {
    await signedIn(there);
    const b = await device(here);
    b.store.open(id);
    await vi.waitFor(() => expect(b.store.getState().note?.id).toBe(id));
    await b.cloud.verify("a@example.com", "123456");
    const pull = holdNextPull();
    const cycle = b.cloud.sync();
    await vi.waitFor(() => expect(pull.held()).toBe(true));
    typeKeys(b, "eggs");
    pull.release();
    // More keys while the document is taken over and written.
    const typing = (async () => {
      for (const key of "!!") {
        await Promise.resolve();
        typeKeys(b, key);
      }
    })();
    await cycle;
    await typing;
    await b.store.flush();
    await b.idle();
    const shown = b.store.getState().note!.ytext.toString();
    expect(shown.trimEnd()).toBe(`${expected}!!`);
    expect(b.disk.text(id)).toBe(shown);
    expect(b.store.getState().error).toBeNull();
  });
});

describe("failures of a cycle", () => {
  it.each<[string, (s: SyncService, d: Device) => void, string]>([
    ["offline", (_s, d) => void (d.account.offline = true), "offline"],
    ["a server error", (s) => s.fail((r) => r.method === "GET", 500, {}, 1), "server"],
    ["a reply that is not JSON", (s) => s.fail((r) => r.method === "GET", 200, "<html>Bearer secret</html>"), "other"],
  ])("%s ends in the state's error", async (_name, breakIt, code) => {
    const a = await signedIn({ Shop: "x" });
    breakIt(service, a);
    // The fake answers injected bodies as JSON; a page of HTML is made by hand.
    if (code === "other") {
      service.log.length = 0;
      const original = service.fetch;
      service.fetch = (async (input: string, init: RequestInit) => {
        const reply = await original(input, init);
        return reply.status === 200 && init.method === "GET"
          ? new Response("<html>token abc</html>", { status: 200 })
          : reply;
      }) as typeof fetch;
    }
    await a.cloud.sync();
    expect(a.cloud.now()).toMatchObject({ busy: false, error: code, email: "a@example.com" });
    if (code === "other") {
      expect(a.logged).toHaveLength(1);
      expect(a.logged[0]).toMatch(/^cloud sync: /);
      expect(a.logged[0]).not.toMatch(/html|token|Bearer/);
    } else {
      expect(a.logged).toEqual([]);
    }
  });

  it("turns the sync right off on not_allowed until a plan check grants it again", async () => {
    const a = await signedIn({ Shop: "x" });
    service.setSync("a@example.com", false);
    await a.cloud.sync();
    expect(a.cloud.now()).toMatchObject({ error: "not_allowed", rights: { sync: false } });
    service.setSync("a@example.com", true);
    await a.cloud.checkPlan(true);
    expect(a.cloud.now().rights.sync).toBe(true);
    await a.cloud.sync();
    expect(a.cloud.now().error).toBeNull();
  });

  it("shows the user as signed out when the refresh token is refused", async () => {
    const a = await signedIn({ Shop: "x" });
    service.expireAccess();
    service.revokeRefresh();
    await a.cloud.sync();
    expect(a.cloud.now()).toMatchObject({ error: "signed_out", email: null });
  });

  it("goes on through an expired access token", async () => {
    const a = await signedIn({ Shop: "x" });
    service.expireAccess();
    await a.cloud.sync();
    expect(a.cloud.now().error).toBeNull();
  });

  it("after a damaged outbox is set aside, queues every note again", async () => {
    const a = await signedIn({ Shop: "x", Tools: "y" });
    a.cloud.stop();
    a.detach();
    a.values.set("sync-quillet.notes", "{damaged");
    // The same folder and store opened again, as after a restart.
    const again = await openDevice(service, { disk: a.disk, values: a.values });
    opened.push(again);
    service.log.length = 0;
    await again.cloud.verify("a@example.com", "123456");
    await again.cloud.sync();
    expect([...a.values.keys()].some((key) => key.startsWith("sync-quillet.notes.corrupt-"))).toBe(true);
    const sent = notesRequests("POST").flatMap((r) => JSON.parse(r.body).map((row: { id: string }) => row.id));
    expect(sent).toEqual(expect.arrayContaining([again.store.docs.idOf("Shop"), again.store.docs.idOf("Tools")]));
    expect(again.cloud.now().error).toBeNull();
  });
});

describe("timers", () => {
  it("runs one cycle five seconds after the last of three saves", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const a = await device({ Shop: "x" });
    await a.cloud.verify("a@example.com", "123456");
    await a.cloud.sync();
    const cycles = () => notesRequests("GET").length;
    const start = cycles();
    a.cloud.soon();
    await vi.advanceTimersByTimeAsync(1000);
    a.cloud.soon();
    await vi.advanceTimersByTimeAsync(1000);
    a.cloud.soon();
    await vi.advanceTimersByTimeAsync(4900);
    expect(cycles()).toBe(start);
    await vi.advanceTimersByTimeAsync(200);
    await vi.waitFor(() => expect(a.cloud.now().busy).toBe(false));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(cycles()).toBe(start + 1);
  });

  it("runs a plan check and a cycle every minute", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    let clock = 1_000_000;
    const a = await device({ Shop: "x" }, { now: () => clock });
    await a.cloud.verify("a@example.com", "123456");
    await a.cloud.sync();
    const checks = () => service.log.filter((r) => r.path === "/rest/v1/rpc/can").length;
    const cycles = () => notesRequests("GET").length;
    const [c0, s0] = [checks(), cycles()];
    await vi.advanceTimersByTimeAsync(60_000);
    // The plan was checked less than an hour ago: only the cycle runs.
    expect([checks(), cycles()]).toEqual([c0, s0 + 1]);
    clock += 3_600_000;
    await vi.advanceTimersByTimeAsync(60_000);
    expect([checks(), cycles()]).toEqual([c0 + 1, s0 + 2]);
  });
});

describe("the plan check", () => {
  it("stores the rights and their time, and the account key the service supplies", async () => {
    service.setAccountKey("a@example.com", ACCOUNT_KEY_OK);
    const a = await signedIn();
    expect(a.cloud.now().rights).toEqual({ sync: true, dictation: true });
    expect(JSON.parse(a.values.get("rights")!)).toEqual({ sync: true, dictation: true });
    expect(a.values.get("rights-at")).toMatch(/^\d+$/);
    expect(a.values.get("account-key")).toBe(ACCOUNT_KEY_OK);
    expect(a.sets.find(([key]) => key === "account-key")?.[2]).toBe(true);
    expect(a.cloud.cachedProfile()?.profile).toEqual({ version: 1 });
  });

  it("keeps the previous answer for a right it could not settle, and says offline only when forced", async () => {
    const a = await signedIn();
    const at = a.values.get("rights-at");
    a.account.offline = true;
    await expect(a.cloud.checkPlan(true)).rejects.toEqual(new AccountError("offline"));
    await a.cloud.checkPlan();
    expect(a.cloud.now().rights.sync).toBe(true);
    expect(a.values.get("rights-at")).toBe(at);
  });

  it("stores nothing when the e-mail changed during the check", async () => {
    const a = await signedIn();
    const rightsBefore = a.values.get("rights");
    service.setSync("a@example.com", false);
    const original = a.account.can;
    a.account.can = async (feature) => {
      const answer = await original(feature);
      // A cycle meanwhile found the user signed out.
      service.expireAccess();
      service.revokeRefresh();
      await a.cloud.sync();
      return answer;
    };
    await a.cloud.checkPlan(true).catch(() => {});
    expect(a.cloud.now().email).toBeNull();
    expect(a.values.get("rights")).toBe(rightsBefore);
  });

  it("gives a running check to a caller that does not force one", async () => {
    const a = await signedIn();
    const first = a.cloud.checkPlan(true);
    expect(a.cloud.checkPlan()).toBe(first);
    await first;
  });
});

describe("signing out", () => {
  it("waits for a running plan check, then clears the key and rights in order", async () => {
    service.setAccountKey("a@example.com", ACCOUNT_KEY_OK);
    const a = await signedIn();
    let release!: () => void;
    const original = a.account.can;
    a.account.can = async (feature) => {
      await new Promise<void>((resolve) => {
        release = resolve;
      });
      return original(feature);
    };
    const check = a.cloud.checkPlan(true);
    const out = a.cloud.signOut();
    await vi.waitFor(() => expect(release).toBeDefined());
    a.sets.length = 0;
    release();
    await Promise.all([check, out]);
    expect(a.sets.map(([key, value]) => [key, value === null ? null : "set"])).toEqual([
      ["rights", "set"],
      ["rights-at", "set"],
      ["account-key", null],
      ["account-key-at", null],
      ["rights", null],
      ["rights-at", null],
    ]);
    expect(a.cloud.now()).toEqual({
      email: null,
      busy: false,
      last: null,
      error: null,
      rights: { sync: false, dictation: false },
    });
    expect(a.cloud.cachedProfile()).toBeNull();
    expect(service.log.some((r) => r.path === "/auth/v1/logout")).toBe(true);
  });

  it("leaves the notes and the outbox; the same user's changes go up at the next sign-in", async () => {
    const a = await signedIn({ Shop: "x" });
    await a.cloud.signOut();
    await typeInto(a, "Shop", () => "x\ny\n");
    await a.cloud.verify("a@example.com", "123456");
    await a.cloud.sync();
    expect(serverText("a@example.com", "Shop")).toBe("x\ny\n");
  });
});

describe("Google in the browser", () => {
  it("a second attempt while the first waits signs in, and the first takes no code", async () => {
    const a = await device();
    const deliveries: ((payload: { code: string | null; error: string | null }) => void)[] = [];
    const signals: AbortSignal[] = [];
    const opened: string[] = [];
    const listen = async (deliver: (typeof deliveries)[number], ended: AbortSignal) => {
      deliveries.push(deliver);
      signals.push(ended);
      return 41000 + deliveries.length;
    };
    const open = async (url: string) => {
      opened.push(url);
    };
    const exchange = vi.spyOn(a.account, "exchangeCode");
    const first = a.cloud.googleInBrowser(listen, open);
    await vi.waitFor(() => expect(opened).toHaveLength(1));
    expect(opened[0]).toContain(encodeURIComponent("http://127.0.0.1:41001/callback"));
    const second = a.cloud.googleInBrowser(listen, open);
    await vi.waitFor(() => expect(opened).toHaveLength(2));
    expect(signals[0].aborted).toBe(true);
    await expect(first).resolves.toBeUndefined();
    // A late code for the first attempt is not taken.
    deliveries[0]({ code: "good-x@example.com", error: null });
    deliveries[1]({ code: "good-g@example.com", error: null });
    await second;
    expect(exchange.mock.calls).toEqual([["good-g@example.com", expect.stringMatching(/^verifier-/)]]);
    expect(a.cloud.now().email).toBe("g@example.com");
  });

  it("fails at once when the listener cannot start, and with bad_code for a payload without a code", async () => {
    const a = await device();
    const busy = new Error("no free port");
    await expect(
      a.cloud.googleInBrowser(
        async () => Promise.reject(busy),
        async () => {},
      ),
    ).rejects.toBe(busy);
    await expect(
      a.cloud.googleInBrowser(
        async (deliver) => {
          setTimeout(() => deliver({ code: null, error: "access_denied" }), 0);
          return 41001;
        },
        async () => {},
      ),
    ).rejects.toEqual(new AccountError("bad_code"));
    expect(a.cloud.now().email).toBeNull();
  });
});
