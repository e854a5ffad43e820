import { useEffect, type RefObject } from "react";
import { useLatest } from "./useLatest";

/**
 * While `active`, calls `close` on a mouse press anywhere outside the element,
 * on Escape, and when the window loses the focus.
 *
 * The listeners sit on the window in the bubbling phase on purpose: a button
 * that toggles a pop-up stops its own press from propagating, so that press
 * does not close the pop-up here and then reopen it on the click.
 */
export function useDismiss(ref: RefObject<Element | null>, active: boolean, close: () => void): void {
  const closeRef = useLatest(close);

  useEffect(() => {
    if (!active) return;
    const onPress = (e: MouseEvent) => {
      const el = ref.current;
      if (el && e.target instanceof Node && el.contains(e.target)) return;
      closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    const onBlur = () => closeRef.current();
    window.addEventListener("mousedown", onPress);
    window.addEventListener("keydown", onKey);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("mousedown", onPress);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("blur", onBlur);
    };
  }, [active, ref, closeRef]);
}
