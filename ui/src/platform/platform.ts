import { findShell } from "./bridge";
import { createHostPlatform } from "./hostPlatform";
import { openNoteChannel } from "./noteChannel";
import type { Platform } from "./platformTypes";
import { createWebPlatform } from "./webPlatform";

let chosen: Platform | null = null;

/**
 * The platform of this page: the desktop host's implementation where the host installed its
 * bridge object, else the plain web page's. Chosen on the first call and kept, so no module's
 * load order decides it.
 */
export function currentPlatform(): Platform {
  if (!chosen) {
    const shell = findShell();
    chosen = shell ? createHostPlatform(shell) : createWebPlatform(openNoteChannel());
  }
  return chosen;
}
