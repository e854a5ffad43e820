export type OsWord = "mac" | "windows" | "linux" | "other";

/**
 * The operating system by the page's user-agent text. The order matters: a phone whose agent
 * mentions Mac OS counts as "mac", an Android agent (it mentions Linux) as "linux".
 */
export function detectOs(userAgent: string = globalThis.navigator?.userAgent ?? ""): OsWord {
  if (userAgent.includes("Mac")) return "mac";
  if (userAgent.includes("Win")) return "windows";
  if (userAgent.includes("Linux")) return "linux";
  return "other";
}
