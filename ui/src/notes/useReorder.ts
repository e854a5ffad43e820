import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useLatest } from "../kit/useLatest";
import { INBOX_ID } from "../model/notes/ids";
import { GROUP_DRAG_PREFIX } from "../model/notes/order";

export type ReorderAxis = "x" | "y";

/** How far the pointer must travel before a press becomes a drag, in px. */
export const DRAG_THRESHOLD = 5;

/** Body class while a reorder drag is under way. */
const REORDERING = "is-reordering";

export interface ReorderState {
  dragged: string;
  target: string | null;
  after: boolean;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Whether a pointer at (x, y) is past the middle of the box along the axis. */
export function isPastMiddle(box: Box, x: number, y: number, axis: ReorderAxis): boolean {
  return axis === "x" ? x > box.left + box.width / 2 : y > box.top + box.height / 2;
}

/** The class a reorderable item wears during a drag. */
export function reorderClass(state: ReorderState | null, id: string): string {
  if (!state) return "";
  if (id === state.dragged) return "is-dragged";
  if (id !== state.target) return "";
  if (id.startsWith(GROUP_DRAG_PREFIX)) return "drop-into";
  return state.after ? "drop-after" : "drop-before";
}

/** A press in a text field or on a button belongs to that control, not to a drag. */
function pressesControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("input, textarea, select, button") !== null;
}

function reorderTarget(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>("[data-reorder-id]") : null;
}

/**
 * Drag to reorder: `start` goes on the press of a row or tab (its reorder id),
 * `classFor` gives each item its drag class. A drop on another item calls
 * `onDrop` (dragged, target, after).
 */
export function useReorder(axis: ReorderAxis, onDrop: (dragged: string, target: string, after: boolean) => void) {
  const [state, setState] = useState<ReorderState | null>(null);
  const latest = useLatest({ axis, onDrop });
  const cancel = useRef<(() => void) | null>(null);

  useEffect(() => () => cancel.current?.(), []);

  const start = (e: ReactMouseEvent, id: string) => {
    if (e.button !== 0 || id === INBOX_ID || pressesControl(e.target)) return;
    e.preventDefault();
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement) focused.blur();
    cancel.current?.();

    const startX = e.clientX;
    const startY = e.clientY;
    let begun = false;
    let current: ReorderState = { dragged: id, target: null, after: false };

    const move = (m: MouseEvent) => {
      let changed = false;
      if (!begun) {
        if (Math.hypot(m.clientX - startX, m.clientY - startY) < DRAG_THRESHOLD) return;
        begun = true;
        changed = true;
        document.body.classList.add(REORDERING);
      }
      const el = reorderTarget(m.target);
      const target = el?.dataset.reorderId ?? null;
      const after = el ? isPastMiddle(el.getBoundingClientRect(), m.clientX, m.clientY, latest.current.axis) : false;
      if (changed || target !== current.target || after !== current.after) {
        current = { dragged: id, target, after };
        setState(current);
      }
    };
    const up = () => {
      finish();
      if (!begun) return;
      swallowNextClick();
      if (current.target !== null && current.target !== id) latest.current.onDrop(id, current.target, current.after);
    };
    const finish = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      window.removeEventListener("dragstart", finish);
      window.removeEventListener("blur", finish);
      document.body.classList.remove(REORDERING);
      cancel.current = null;
      setState(null);
    };
    cancel.current = finish;
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    window.addEventListener("dragstart", finish);
    window.addEventListener("blur", finish);
  };

  return { start, classFor: (id: string) => reorderClass(state, id), dragging: state };
}

/**
 * The click that follows the release of a drag would open the row under the
 * pointer; it is swallowed once. A press that comes first means no click is on
 * its way, and the trap goes.
 */
function swallowNextClick(): void {
  const swallow = (e: Event) => {
    e.stopPropagation();
    e.preventDefault();
    remove();
  };
  const remove = () => {
    window.removeEventListener("click", swallow, true);
    window.removeEventListener("mousedown", remove, true);
  };
  window.addEventListener("click", swallow, true);
  window.addEventListener("mousedown", remove, true);
}
