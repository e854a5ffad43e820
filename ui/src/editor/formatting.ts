/**
 * The note editor's formatting extension: highlighting and live preview,
 * the list keys and renumbering, the typing and deleting pieces around markers,
 * pending marker pairs, and the link opener and panel.
 */
import type { Extension } from "@codemirror/state";
import { pendingPairCleanup, pendingPairs } from "./formatState";
import { linkAddressEnter, linkClickOpener, linkPanel } from "./links";
import { listKeys } from "./listKeys";
import { previewExtension } from "./livePreview";
import { markerTyping } from "./markerTyping";

export function formattingExtension(openUrl: (url: string) => void): Extension {
  return [
    previewExtension(),
    // Enter in a link's address ends the link's editing; it never breaks the address.
    linkAddressEnter,
    // Before the typing pieces: their Enter splits spans, the list keys come first.
    listKeys,
    markerTyping(),
    pendingPairs,
    pendingPairCleanup,
    linkClickOpener(openUrl),
    linkPanel(openUrl),
  ];
}
