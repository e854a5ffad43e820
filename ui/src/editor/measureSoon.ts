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
    private timer: ReturnType<typeof setTimeout> | null = null;

    constructor(private readonly view: EditorView) {}

    update(update: ViewUpdate) {
      if (this.timer !== null || !(update.docChanged || update.selectionSet)) return;
      // A zero-delay timer is a task of its own that runs before the next
      // frame when the page is idle. (A MessageChannel message would do the
      // same in Chromium, but WebKit passes each one through its network
      // process.)
      this.timer = setTimeout(() => {
        this.timer = null;
        // A position read from the view makes it finish the measuring it has
        // scheduled first (and does nothing when none is scheduled).
        this.view.lineBlockAtHeight(0);
      }, 0);
    }

    destroy() {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);
