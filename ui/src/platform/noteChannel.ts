import type { Unsubscribe } from "./bridge";

/** Change notices between the tabs of one web page: a note id per message. */
export interface NoteChannel {
  post(id: string): void;
  listen(callback: (id: string) => void): Unsubscribe;
}

export const NOTE_CHANNEL_NAME = "quillet";

/**
 * The page's one broadcast channel, or null where the page has no broadcast channels. A page
 * never receives its own messages on the channel object it posts with, which is exactly the rule:
 * the writing tab already has the new text.
 */
export function openNoteChannel(name: string = NOTE_CHANNEL_NAME): NoteChannel | null {
  if (typeof BroadcastChannel === "undefined") return null;
  const channel = new BroadcastChannel(name);
  return {
    post: (id) => channel.postMessage(id),
    listen(callback) {
      const listener = (event: MessageEvent) => callback(String(event.data));
      channel.addEventListener("message", listener);
      return () => channel.removeEventListener("message", listener);
    },
  };
}
