/**
 * Keeps the selection bar's place in step with the editor: after changes of
 * the selection, the focus, the geometry or the viewport, and on scrolling.
 * While the mouse button is down in the text the bar is away, so it does not
 * jump along with a selection being dragged out.
 */
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { placeSelectionBar, type BarPosition } from "./toolbar/layout";

export function selectionBarTracker(
  parent: Element,
  show: (update: (at: BarPosition | null) => BarPosition | null) => void,
): Extension {
  let mouseDown = false;
  const put = (next: BarPosition | null) =>
    show((at) => (at === next || (at && next && at.left === next.left && at.top === next.top) ? at : next));
  const measure = {
    key: "selection-bar",
    read: (view: EditorView) => (mouseDown ? null : placeSelectionBar(view, parent)),
    write: put,
  };
  const place = (view: EditorView) => view.requestMeasure(measure);
  return [
    EditorView.updateListener.of((update) => {
      if (update.selectionSet || update.focusChanged || update.geometryChanged || update.viewportChanged)
        place(update.view);
    }),
    EditorView.domEventHandlers({
      scroll: (_event, view) => place(view),
      mousedown: (_event, view) => {
        mouseDown = true;
        put(null);
        window.addEventListener(
          "mouseup",
          () => {
            mouseDown = false;
            place(view);
          },
          { once: true },
        );
        return false;
      },
    }),
  ];
}
