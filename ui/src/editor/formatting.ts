/**
 * The note editor's formatting extension: highlighting and live preview,
 * the list keys' place, the typing and deleting pieces around markers,
 * pending marker pairs, and the link opener and panel.
 */
import type { Extension } from "@codemirror/state";
import { pendingPairCleanup, pendingPairs } from "./formatState";
import { linkClickOpener, linkPanel } from "./links";
import { previewExtension } from "./livePreview";
import { markerTyping } from "./markerTyping";

export function formattingExtension(openUrl: (url: string) => void): Extension {
  return [
    previewExtension(),
    // The list keys and renumbering go here, before the typing pieces.
    markerTyping(),
    pendingPairs,
    pendingPairCleanup,
    linkClickOpener(openUrl),
    linkPanel(openUrl),
  ];
}
