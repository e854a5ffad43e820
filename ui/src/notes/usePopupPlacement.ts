import { useLayoutEffect, useState, type RefObject } from "react";
import { clampMenuPosition, type Point } from "../kit/menuPlacement";

/** Where a pop-up opened at `at` stands once measured: whole inside the window, 8 px from its edges. */
export function usePopupPlacement(ref: RefObject<HTMLElement | null>, at: Point): Point {
  const [pos, setPos] = useState(at);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    const next = clampMenuPosition(
      at,
      { width: rect.width, height: rect.height },
      { width: window.innerWidth, height: window.innerHeight },
    );
    setPos((prev) => (prev.x === next.x && prev.y === next.y ? prev : next));
  });
  return pos;
}
