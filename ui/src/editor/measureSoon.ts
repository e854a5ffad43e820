/**
 * The layout reading that follows an edit runs as soon as the key press is
 * handled instead of in the next animation frame. The editor reads line
 * heights, the cursor's place and the tooltips' positions before it paints;
 * in the frame that work delays the paint by a millisecond or more in a long
 * note, while between the key press and the frame the page is mostly idle.
 * When the frame comes first it measures as before, and the reading here
 * finds nothing left to do.
 */
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

export const measureSoon = ViewPlugin.fromClass(
  class {
    private pending = false;
    // A message is a task of its own that runs before the next frame when the
    // page is idle; a timer may be held back by several milliseconds.
    private readonly channel = new MessageChannel();

    constructor(view: EditorView) {
      this.channel.port1.onmessage = () => {
        this.pending = false;
        // A position read from the view makes it finish the measuring it has
        // scheduled first (and does nothing when none is scheduled).
        view.lineBlockAtHeight(0);
      };
    }

    update(update: ViewUpdate) {
      if (this.pending || !(update.docChanged || update.selectionSet)) return;
      this.pending = true;
      this.channel.port2.postMessage(null);
    }

    destroy() {
      this.channel.port1.close();
      this.channel.port2.close();
    }
  },
);
