/**
 * What leaves the app in an error report: home folders lose the user's name, paths
 * inside the notes folder lose the note's name, and quoted passages (which are often
 * note text or note names) are left out of messages.
 */
import type { ErrorEvent } from "@sentry/browser";

/** A message keeps this many UTF-16 code units. */
export const MESSAGE_LIMIT = 200;
/** Objects nested deeper than this are sent as they are: events are shallow. */
export const SCRUB_DEPTH_LIMIT = 12;

const REPLACEMENTS: readonly [RegExp, string][] = [
  // A URL-encoded home folder: the user's name goes, up to the next encoded slash.
  [/%2F(?:Users|home)%2F(?:(?!%2F)[^/\s?&#"'])+/gi, "%2F~"],
  [/%2Froot(?=%2F|[\s?&#"']|$)/gi, "%2F~"],
  // A plain home folder path: macOS and Linux forms, and root's.
  [/\/(?:Users|home)\/[^/\r\n]+/g, "~"],
  [/\/root(?=\/|[\s"']|$)/g, "~"],
  // A URL-encoded path below the notes folder.
  [/Quillet%2F[^\s?&#"'<>]*/gi, "Quillet%2F…"],
  // A plain path below the notes folder, up to where a message goes on after it.
  [/Quillet\/[^\r\n]*?(?=["'«»`]?: |["'«»`][,;)\]}]|[\r\n]|$)/g, "Quillet/…"],
];

/** The text with home folders and paths below the notes folder made anonymous. */
export function scrubPaths(text: string): string {
  return REPLACEMENTS.reduce((out, [pattern, replacement]) => out.replace(pattern, replacement), text);
}

const QUOTED = /«[^»]*»|"[^"]*"|'[^']*'|`[^`]*`/g;

/** A message as it may be sent: paths scrubbed, quoted passages left out, cut short. */
export function scrubMessage(text: string): string {
  return scrubPaths(text).replace(QUOTED, "…").slice(0, MESSAGE_LIMIT);
}

/** Scrubs every text in the value, in place, down to the depth limit; gives the value back. */
export function scrubTree(value: unknown, depth = 0): unknown {
  if (typeof value === "string") return scrubPaths(value);
  if (value === null || typeof value !== "object" || depth > SCRUB_DEPTH_LIMIT) return value;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) value[i] = scrubTree(value[i], depth + 1);
  } else {
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) record[key] = scrubTree(record[key], depth + 1);
  }
  return value;
}

/** The event with nothing personal left in it. */
export function scrubEvent<E extends ErrorEvent>(event: E): E {
  event.breadcrumbs = [];
  delete event.user;
  delete event.extra;
  delete event.server_name;
  if (event.request) {
    const url = event.request.url;
    event.request = typeof url === "string" ? { url: url.split("?")[0] } : {};
  }
  scrubTree(event);
  if (typeof event.message === "string") event.message = scrubMessage(event.message);
  for (const exception of event.exception?.values ?? []) {
    if (typeof exception.value === "string") exception.value = scrubMessage(exception.value);
  }
  return event;
}
