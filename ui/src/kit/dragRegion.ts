/**
 * The mark that makes an element drag its window in the desktop shell (the title
 * bar, the tab strip). Spread it onto the element.
 */
export const DRAG_REGION = { "data-drag-region": "" } as const;
