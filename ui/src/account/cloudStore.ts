// The host store as the account and sync code sees it: the session and the account key are
// secrets (the keychain on the desktop), every other key a plain value.
import type { ValueStore } from "../platform/platformTypes";

export interface CloudStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string | null): Promise<void>;
}

const SECRET_KEYS: ReadonlySet<string> = new Set(["sync-session", "account-key"]);

export function isSecretKey(key: string): boolean {
  return SECRET_KEYS.has(key);
}

export function cloudStore(platform: ValueStore): CloudStore {
  return {
    get: (key) => platform.storeGet(key, isSecretKey(key)),
    set: (key, value) => platform.storeSet(key, value, isSecretKey(key)),
  };
}
