// Two devices of one user sync a few notes through the fake service for a few thousand random
// steps: typing, quick-entry appends, an outside program rewriting the files (also between a
// cycle's read and its write), cycles started while others work, and a service that fails, goes
// offline and lets tokens expire. At the end one device quits for good right after pushing an
// edit that the other holds a waiting edit of. Every line either side saved must be in the
// staying device's folder and on the server, and the two folders must be equal before the quit.
import { afterEach, expect, it, vi } from "vitest";
import { createSyncService, type SyncService } from "../../../tests/fakes/syncService.mjs";
import { readSyncRecord } from "../account/syncRecords";
import { applyTextDiff, INBOX_ID, noteDoc, noteDocText } from "../model/notes";
import { openDevice, type Device } from "./noteSync.testing";

const STEPS = Number(process.env.QUILLET_SYNC_SOAK_STEPS ?? 1500);
// The time limit grows with the steps asked for: 120 s for the usual 1,500.
const LIMIT_MS = Math.max(120_000, STEPS * 80);
const NOTES = [INBOX_ID, "Shop", "Work/Plan"];

const opened: Device[] = [];
afterEach(() => {
  for (const d of opened.splice(0)) {
    d.cloud.stop();
    d.detach();
  }
});

function random(seed: number) {
  let a = seed;
  return (n: number) => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * n);
  };
}

function notesOf(d: Device): Map<string, string> {
  return new Map([...d.disk.notes].map(([id, file]) => [id, file.text]));
}

function serverTexts(service: SyncService): Map<string, string> {
  const texts = new Map<string, string>();
  for (const row of service.rows("a@example.com")) {
    const record = row.deleted ? null : readSyncRecord(row.data);
    if (record) texts.set(record.path, noteDocText(noteDoc(record.doc, null)).toString());
  }
  return texts;
}

async function typeLine(d: Device, id: string, line: string): Promise<boolean> {
  d.store.open(id);
  await vi.waitFor(() => expect(d.store.getState().note?.id).toBe(id));
  const note = d.store.getState().note!;
  const text = note.ytext.toString();
  const next = text === "" || text.endsWith("\n") ? `${text}${line}\n` : `${text}\n${line}\n`;
  applyTextDiff(note.ytext.doc!, next, "editor");
  d.store.edit(next);
  await d.store.flush();
  return d.disk.text(id)?.includes(line) ?? false;
}

function outsideAppend(d: Device, id: string, line: string): void {
  const text = d.disk.text(id) ?? "";
  d.disk.put(id, text === "" || text.endsWith("\n") ? `${text}${line}\n` : `${text}\n${line}\n`);
}

it.each([1, 2])(
  "loses no saved line between two devices (seed %i)",
  async (seed) => {
    const rnd = random(seed);
    const service = createSyncService();
    const files = { [INBOX_ID]: "", Shop: "bread\n", "Work/Plan": "1 + 2\n" };
    const devices = [await openDevice(service, { files }), await openDevice(service, {})];
    opened.push(...devices);
    for (const d of devices) {
      await d.cloud.verify("a@example.com", "123456");
      await d.cloud.sync();
    }
    const saved: string[] = [];
    let serial = 0;
    let chaos = true;
    service.fail((r) => chaos && r.method === "POST" && r.path === "/rest/v1/notes" && rnd(6) === 0, 503, {}, 1e9);
    service.fail((r) => chaos && r.method === "GET" && rnd(10) === 0, 500, {}, 1e9);
    // Another program writes the note between a read and the write that follows it.
    for (const d of devices) {
      d.disk.afterRead = (member, args) => {
        if (!chaos || member === "scan" || rnd(25) !== 0) return;
        const id = String(args[0]);
        if (!NOTES.includes(id) || d.disk.text(id) === undefined) return;
        const line = `between-${seed}-${++serial}`;
        outsideAppend(d, id, line);
        saved.push(line);
      };
    }
    const inFlight: Promise<unknown>[] = [];
    for (let step = 0; step < STEPS; step++) {
      const d = devices[rnd(2)];
      const id = NOTES[rnd(NOTES.length)];
      const line = `line-${seed}-${++serial}`;
      switch (rnd(10)) {
        case 0:
        case 1:
        case 2:
          if (await typeLine(d, id, line)) saved.push(line);
          break;
        case 3:
          await d.store.appendLine(id, line);
          if (d.disk.text(id)?.includes(line)) saved.push(line);
          break;
        case 4:
          outsideAppend(d, id, line);
          saved.push(line);
          break;
        case 5:
          d.store.sync();
          break;
        case 6:
          d.account.offline = rnd(4) === 0;
          break;
        case 7:
          if (rnd(5) === 0) service.expireAccess();
          break;
        default:
          inFlight.push(d.cloud.sync());
      }
      if (inFlight.length > 4) await Promise.all(inFlight.splice(0));
    }
    await Promise.all(inFlight.splice(0));

    // Both settle.
    chaos = false;
    const settle = async () => {
      for (let round = 0; round < 4; round++) {
        for (const d of devices) {
          d.account.offline = false;
          d.store.sync();
          await d.idle();
          await d.cloud.sync();
          expect(d.cloud.now().error).toBeNull();
        }
      }
    };
    await settle();
    const [a, b] = devices;
    expect(notesOf(a)).toEqual(notesOf(b));
    for (const line of saved) expect([...notesOf(a).values()].join("\n")).toContain(line);

    // B pushes an edit of the Shop and quits for good while A's own edit of it waits to go up.
    service.fail((r) => r.method === "POST" && r.path === "/rest/v1/notes", 503, {}, 1);
    const fromA = `last-a-${seed}`;
    expect(await typeLine(a, "Shop", fromA)).toBe(true);
    await a.cloud.sync();
    expect(a.cloud.now().error).toBe("server");
    const fromB = `last-b-${seed}`;
    expect(await typeLine(b, "Shop", fromB)).toBe(true);
    await b.cloud.sync();
    b.cloud.stop();
    saved.push(fromA, fromB);
    for (let round = 0; round < 3; round++) {
      await a.idle();
      await a.cloud.sync();
    }
    const staying = [...notesOf(a).values()].join("\n");
    const server = [...serverTexts(service).values()].join("\n");
    const lost = saved.filter((line) => !staying.includes(line) || !server.includes(line));
    expect(lost).toEqual([]);
    expect(serverTexts(service)).toEqual(notesOf(a));
  },
  LIMIT_MS,
);
