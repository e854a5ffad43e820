/**
 * The moment the page's first editor can take keys, as a performance mark and a window event of
 * the same name. The host's start-up trace reads it to time start-up as a user feels it.
 */
export const EDITOR_READY = "quillet-editor-ready";

export function markEditorReady(): void {
  if (typeof performance === "undefined" || performance.getEntriesByName(EDITOR_READY).length > 0) return;
  performance.mark(EDITOR_READY);
  if (typeof dispatchEvent === "function") dispatchEvent(new Event(EDITOR_READY));
}

/** Runs `work` once the frame being prepared has been painted. */
export function afterPaint(work: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(work, 0));
  else setTimeout(work, 0);
}
