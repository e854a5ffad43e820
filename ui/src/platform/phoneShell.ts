/**
 * The bridge to a phone host: the host's `QuilletShell` object (post, event)
 * and the page's `__quilletShell` function that the host calls with commands.
 */

interface PhoneHostObject {
  post(json: string): void;
  event(json: string): void;
}

export interface PhoneShell {
  /** Sends the JSON text of the state snapshot. */
  post(state: unknown): void;
  /** Sends a state snapshot already written as JSON text. */
  postText(json: string): void;
  /** Sends the JSON text of one event. */
  event(event: { type: string } & Record<string, unknown>): void;
  /** Receives the host's commands until the returned function is called. */
  onCommand(callback: (command: unknown) => void): () => void;
}

type PhoneGlobal = { QuilletShell?: unknown; __quilletShell?: ((json: string) => void) | undefined };

/** Writes a command that could not be read or that threw while starting. */
export function logCommandFailure(error: unknown): void {
  console.error("shell command:", error);
}

/** The bridge over the host object of the given global, or null when the page has no phone host. */
export function createPhoneShell(global: object = globalThis): PhoneShell | null {
  const scope = global as PhoneGlobal;
  const host = scope.QuilletShell;
  if (host == null || typeof host !== "object") return null;
  const shell = host as PhoneHostObject;
  return {
    post(state) {
      shell.post(JSON.stringify(state));
    },
    postText(json) {
      shell.post(json);
    },
    event(event) {
      shell.event(JSON.stringify(event));
    },
    onCommand(callback) {
      const handler = (json: string) => {
        try {
          callback(JSON.parse(json));
        } catch (error) {
          logCommandFailure(error);
        }
      };
      scope.__quilletShell = handler;
      return () => {
        if (scope.__quilletShell === handler) scope.__quilletShell = undefined;
      };
    },
  };
}

/** Decided once, when the code loads. */
export const phoneShell: PhoneShell | null = createPhoneShell();
