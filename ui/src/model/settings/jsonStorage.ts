/** JSON values under keys with the product prefix, in one web storage area. */
export interface JsonStorage {
  /** The stored value, or null when there is none or it cannot be read or parsed. */
  get(key: string): unknown;
  /** Stores the value; a failure (storage full, area unavailable) is dropped and the old value stays. */
  set(key: string, value: unknown): void;
}

export const STORAGE_PREFIX = "quillet:";

// One flag for the whole page: once the user chose to remove the app's data, no window part may
// write anything back, or the removal would be undone by the next preference save.
let writesStopped = false;

export function stopStorageWrites(): void {
  writesStopped = true;
}

/**
 * The accessor is called on every operation, so a page whose storage cannot be reached (blocked
 * cookies, sandboxed frame) gets empty reads and dropped writes instead of a failure at load.
 */
export function createJsonStorage(area: () => Storage | null | undefined): JsonStorage {
  return {
    get(key) {
      try {
        const text = area()?.getItem(STORAGE_PREFIX + key);
        return text == null ? null : (JSON.parse(text) as unknown);
      } catch {
        return null;
      }
    },
    set(key, value) {
      if (writesStopped) return;
      try {
        const text = JSON.stringify(value);
        // JSON.stringify(undefined) gives no text at all; storing the string "undefined" would
        // leave an item that never parses again.
        area()?.setItem(STORAGE_PREFIX + key, text === undefined ? "null" : text);
      } catch {
        // Storage full or unavailable: keep the previous value.
      }
    },
  };
}

export const localJsonStorage: JsonStorage = createJsonStorage(() => globalThis.localStorage);
export const sessionJsonStorage: JsonStorage = createJsonStorage(() => globalThis.sessionStorage);
