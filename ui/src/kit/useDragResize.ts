import { useEffect, useRef, type MouseEvent as ReactMouseEvent } from "react";
import { useLatest } from "./useLatest";

/** Body class while a drag handle is held: resize cursor everywhere, no text selection. */
const RESIZING = "is-resizing";

/**
 * A mouse-down handler for a horizontal drag handle. `onDelta` gets the total
 * distance from the press (not the step) on every move; `onEnd` runs on the
 * release. When the component goes during a drag, the drag ends without `onEnd`.
 */
export function useDragResize(onDelta: (dx: number) => void, onEnd?: () => void): (e: ReactMouseEvent) => void {
  const latest = useLatest({ onDelta, onEnd });
  const stop = useRef<(() => void) | null>(null);

  useEffect(
    () => () => {
      stop.current?.();
      stop.current = null;
    },
    [],
  );

  return (e: ReactMouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    stop.current?.();
    const startX = e.clientX;
    const move = (m: MouseEvent) => latest.current.onDelta(m.clientX - startX);
    const up = () => {
      finish();
      latest.current.onEnd?.();
    };
    const finish = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      document.body.classList.remove(RESIZING);
      stop.current = null;
    };
    stop.current = finish;
    document.body.classList.add(RESIZING);
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };
}
