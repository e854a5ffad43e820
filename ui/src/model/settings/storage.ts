/**
 * The JSON storage that preferences and the other small UI values go through.
 *
 * By default it is the platform's prefixed local storage (the `storage` member of
 * both platform implementations), so the uninstaller's stop switch covers these
 * writes too. Tests, or a platform with another storage, hand theirs over with
 * `setSettingsStorage`.
 */
import { localJsonStorage, type JsonStorage } from "./jsonStorage";

export type { JsonStorage };

let current: JsonStorage = localJsonStorage;

/** Makes every preference and UI-state accessor use this storage from now on. */
export function setSettingsStorage(storage: JsonStorage): void {
  current = storage;
}

/** The storage the accessors use now. */
export function settingsStorage(): JsonStorage {
  return current;
}

/** Reads a key; a storage that throws or gives undefined reads as null. */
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

/** A storage held in memory only, for tests. */
export function createMemoryStorage(): JsonStorage {
  const items = new Map<string, string>();
  return {
    get: (key) => {
      const text = items.get(key);
      return text === undefined ? null : JSON.parse(text);
    },
    set: (key, value) => {
      items.set(key, JSON.stringify(value) ?? "null");
    },
  };
}
