/**
 * The desktop host's bridge object, installed into each web view before the page runs. This module
 * is the only place that looks for it; everything else goes through the platform object.
 */
export interface QuilletShell {
  readonly label: string;
  /** What the host tells its pages of the outside services (read by services.ts). */
  readonly services?: unknown;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * The bytes of a file, with the same grant and folders as "fs|read_file" but streamed by the
   * host instead of carried as Base64 in a JSON answer. Rejects with the host's failure text.
   */
  readFile(path: string): Promise<Uint8Array>;
  /**
   * Writes bytes to a file, with the same grant and folders as "fs|write_file" but sent as a
   * request's body instead of as Base64 in a JSON message. Rejects with the host's failure text.
   */
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  listen(event: string, handler: (payload: unknown) => void, target?: string): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __QUILLET__?: QuilletShell;
  }
}

/** The host's bridge object of this page, or null on a plain web page. */
export function findShell(): QuilletShell | null {
  const candidate = (globalThis as { __QUILLET__?: unknown }).__QUILLET__;
  return candidate != null && typeof candidate === "object" ? (candidate as QuilletShell) : null;
}

export type Unsubscribe = () => void;

/**
 * Subscribes at once and returns the function that ends the subscription. The host confirms a
 * subscription later; ending it before that waits for the confirmation and then removes it, and
 * no event reaches the handler once it was ended.
 */
export function subscribe(
  shell: QuilletShell,
  event: string,
  handler: (payload: unknown) => void,
  target?: string,
): Unsubscribe {
  let ended = false;
  const registration = shell.listen(
    event,
    (payload) => {
      if (!ended) handler(payload);
    },
    target,
  );
  // A refused subscription simply never delivers; nobody waits on it.
  registration.catch(() => {});
  return () => {
    if (ended) return;
    ended = true;
    registration.then((id) => shell.unlisten(event, id)).catch(() => {});
  };
}
