import { findShell } from "./bridge";
import { createHostPlatform } from "./hostPlatform";
import { openNoteChannel } from "./noteChannel";
import type { Platform } from "./platformTypes";
import { createWebPlatform } from "./webPlatform";

// Chosen once, when the code loads, only by whether the desktop host installed its bridge object.
const shell = findShell();

/** The desktop host's implementation, present only inside the host. */
export const hostPlatform: Platform | null = shell ? createHostPlatform(shell) : null;

/** The plain web page's implementation. */
export const webPlatform: Platform = createWebPlatform(openNoteChannel());

export const platform: Platform = hostPlatform ?? webPlatform;
