// A notes store over an in-memory folder, loaded and ready, for the store's tests.
import { vi } from "vitest";
import type { WorkspaceState } from "../model/settings/storedValues";
import type { CloudHost, NotesCloud } from "./cloudHost";
import { MemoryNotes } from "./memoryNotes.testing";
import { SyncDocs } from "./syncDocs";
import { createNotesStore, type NotesPlatform, type NotesStoreHandle } from "./store";
import type { LibraryRead } from "./storeTypes";

export interface Harness {
  disk: MemoryNotes;
  store: NotesStoreHandle;
  host: CloudHost;
  cloud: {
    start: ReturnType<typeof vi.fn>;
    stop: ReturnType<typeof vi.fn>;
    soon: ReturnType<typeof vi.fn>;
    sync: ReturnType<typeof vi.fn>;
  };
  workspace: { saved: WorkspaceState | null };
  /** Settles once every operation queued so far has finished. */
  idle(): Promise<void>;
  detach(): void;
}

export interface HarnessOptions {
  saved?: WorkspaceState | null;
  platform?: NotesPlatform;
  now?: () => number;
  ahead?: LibraryRead;
}

export async function openStore(disk: MemoryNotes, options: HarnessOptions = {}): Promise<Harness> {
  let host: CloudHost | null = null;
  const cloud = {
    start: vi.fn((h: CloudHost) => {
      host = h;
    }),
    stop: vi.fn(),
    soon: vi.fn(),
    sync: vi.fn(),
  };
  const workspace = {
    saved: options.saved ?? null,
    load: () => workspace.saved,
    save: (s: WorkspaceState) => {
      workspace.saved = s;
    },
  };
  let ids = 0;
  const platform = options.platform ?? disk;
  const store = createNotesStore({
    platform,
    cloud: cloud satisfies NotesCloud,
    workspace,
    now: options.now ?? (() => 5000),
    ahead: options.ahead,
    docs: new SyncDocs(
      platform,
      () => `doc-${++ids}`,
      () => ({}),
    ),
  });
  const detach = store.attach(null);
  await vi.waitFor(() => {
    if (!host) throw new Error("not loaded");
  });
  const ready = host as unknown as CloudHost;
  const idle = async () => {
    await ready.run(() => undefined);
  };
  await idle();
  return { disk, store, host: ready, cloud, workspace, idle, detach };
}
