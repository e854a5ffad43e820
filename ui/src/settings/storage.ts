/**
 * The JSON storage that preferences and the other small UI values go through.
 *
 * The platform object owns the real storage (prefixed keys, a page-wide stop
 * switch for uninstall); the boot hands it over with `setSettingsStorage`. Until
 * then the module works on its own prefixed view of the page's local storage, or
 * on memory where there is none (tests, odd embeddings), so nothing here depends
 * on the platform being loaded first.
 */

/** JSON values under string keys. Reads give null on any failure; writes never throw. */
export interface JsonStorage {
  get(key: string): unknown;
  set(key: string, value: unknown): void;
}

const KEY_PREFIX = "quillet:";

function localStorageArea(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    // Some embeddings throw on the mere access (storage disabled by policy).
    return null;
  }
}

function memoryStorage(): JsonStorage {
  const items = new Map<string, string>();
  return {
    get: (key) => {
      const text = items.get(key);
      if (text === undefined) return null;
      try {
        return JSON.parse(text);
      } catch {
        return null;
      }
    },
    set: (key, value) => {
      const text = JSON.stringify(value);
      if (text === undefined) items.delete(key);
      else items.set(key, text);
    },
  };
}

/** A prefixed JSON view of the page's local storage, or memory when the page has none. */
function fallbackStorage(): JsonStorage {
  const memory = memoryStorage();
  return {
    get(key) {
      const area = localStorageArea();
      if (!area) return memory.get(key);
      try {
        const text = area.getItem(KEY_PREFIX + key);
        return text === null ? null : JSON.parse(text);
      } catch {
        return null;
      }
    },
    set(key, value) {
      const area = localStorageArea();
      if (!area) return memory.set(key, value);
      try {
        area.setItem(KEY_PREFIX + key, JSON.stringify(value));
      } catch {
        // Storage full or gone: the write is lost, as with the platform's own storage.
      }
    },
  };
}

let current: JsonStorage = fallbackStorage();

/** Makes every preference and UI-state accessor use this storage from now on. */
export function setSettingsStorage(storage: JsonStorage): void {
  current = storage;
}

/** The storage the accessors use now. */
export function settingsStorage(): JsonStorage {
  return current;
}

/** Reads a key; a throwing storage reads as null. */
export function readStored(key: string): unknown {
  try {
    const value = current.get(key);
    return value === undefined ? null : value;
  } catch {
    return null;
  }
}

/** Writes a key; a failing write is dropped. */
export function writeStored(key: string, value: unknown): void {
  try {
    current.set(key, value);
  } catch {
    // A write never reports failure to its caller.
  }
}

/** A storage held in memory only: for tests and for pages without any storage. */
export function createMemoryStorage(): JsonStorage {
  return memoryStorage();
}
