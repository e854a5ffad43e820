// Devices for note-sync tests: each an in-memory notes folder with a notes store and its cloud
// controller, all talking to one fake account and table service in-process.
import { vi } from "vitest";
import type { SyncService } from "../../../tests/fakes/syncService.mjs";
import { CloudController, type CloudTimings } from "../account/cloudController";
import { testAccount, type TestAccount } from "../account/tableTesting.testing";
import { MemoryNotes } from "../notes/memoryNotes.testing";
import { createNotesStore, type NotesStoreHandle } from "../notes/store";
import { SyncDocs } from "../notes/syncDocs";
import { CloudApiError, type CloudProfile } from "../model/cloud";
import type { ValueStore } from "../platform/platformTypes";
import type { CloudHost } from "../model/notes/cloudHost";
import type { NotesPlatform } from "../notes/store";

export const ACCOUNT_KEY_OK = "key-ok";

export interface Device {
  disk: MemoryNotes;
  store: NotesStoreHandle;
  cloud: CloudController;
  account: TestAccount;
  values: Map<string, string>;
  /** Every `storeSet` call, in order. */
  sets: [string, string | null, boolean][];
  logged: string[];
  /** Settles once the store's queued operations are done. */
  idle(): Promise<void>;
  detach(): void;
}

let devices = 0;

export interface DeviceOptions {
  files?: Record<string, string>;
  /** A folder and host store to open again, as after a restart. */
  disk?: MemoryNotes;
  values?: Map<string, string>;
  now?: () => number;
  timings?: Partial<CloudTimings>;
  platform?: (disk: MemoryNotes) => NotesPlatform;
  /** Reads the cloud profile; by default only the key `key-ok` reads one. */
  readProfile?: (key: string) => Promise<unknown>;
}

export async function openDevice(service: SyncService, options: DeviceOptions = {}): Promise<Device> {
  const device = ++devices;
  const disk = options.disk ?? new MemoryNotes(options.files ?? {});
  const values = options.values ?? new Map<string, string>();
  const sets: Device["sets"] = [];
  const platformStore: ValueStore = {
    storeGet: async (key) => values.get(key) ?? null,
    storeSet: async (key, value, secret) => {
      sets.push([key, value, secret]);
      if (value === null) values.delete(key);
      else values.set(key, value);
    },
  };
  const account = testAccount(service);
  const logged: string[] = [];
  const cloud = new CloudController(platformStore, {
    account: () => account,
    client: () => ({
      profile: async (key: string) => {
        if (options.readProfile) return (await options.readProfile(key)) as CloudProfile;
        if (key === ACCOUNT_KEY_OK) return { version: 1 } as CloudProfile;
        throw new CloudApiError("noSubscription", 403);
      },
      speechKey: () => Promise.reject(new CloudApiError("unavailable", 500)),
      usage: async () => [],
      format: async (_key: string, request: { transcript: string }) => ({ text: request.transcript }) as never,
    }),
    pkce: async () => ({ verifier: `verifier-${device}`, challenge: `challenge-${device}` }),
    now: options.now ?? Date.now,
    timings: options.timings,
    log: (text) => logged.push(text),
  });
  let ids = 0;
  // Document ids must be UUIDs to be records; each device makes its own.
  const newId = () =>
    `${device.toString(16).padStart(8, "0")}-0000-4000-8000-${(++ids).toString(16).padStart(12, "0")}`;
  const platform = options.platform?.(disk) ?? disk;
  let host: CloudHost | null = null;
  const store = createNotesStore({
    platform,
    // The controller itself, with the host kept so the test can wait for the store's queue.
    cloud: {
      start: (h) => {
        host = h;
        cloud.start(h);
      },
      stop: () => cloud.stop(),
      soon: () => cloud.soon(),
      sync: () => void cloud.sync(),
    },
    workspace: { load: () => null, save: () => {} },
    now: options.now ?? Date.now,
    docs: new SyncDocs(platform, newId, () => ({})),
  });
  const detach = store.attach(null);
  await vi.waitFor(() => {
    if (!store.getState().ready) throw new Error("not loaded");
  });
  const idle = async () => {
    await store.flush();
    await host?.run(() => undefined);
  };
  return { disk, store, cloud, account, values, sets, logged, idle, detach };
}
