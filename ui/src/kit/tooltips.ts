/**
 * The page's own tooltips, drawn from the elements' `title` texts, for the
 * desktop app. WebKitGTK's native tooltips open on a click as well as on a
 * hover, cover the first item of a menu the click has just opened, and leave a
 * grey band behind for a second after they close (the host turns them off).
 * These open only after the pointer has rested on an element, close on any
 * press, key or scroll, and stay closed until the pointer leaves the element;
 * the pointer never reaches them.
 */

/** How long the pointer rests on an element before its tooltip opens. */
export const TOOLTIP_DELAY_MS = 600;
/** Gap between the element and its tooltip. */
const GAP = 6;
/** The tooltip stays this far inside the window. */
const MARGIN = 4;

/** The element's tooltip text: its `title`, moved aside so the engine shows none of its own. */
function tooltipText(el: Element): string | null {
  const title = el.getAttribute("title");
  if (title !== null) {
    el.removeAttribute("title");
    (el as HTMLElement).dataset.tooltip = title;
    return title || null;
  }
  return (el as HTMLElement).dataset.tooltip || null;
}

/** Shows tooltips in `doc` from now on; returns the function that stops it. */
export function installTooltips(doc: Document): () => void {
  const win = doc.defaultView!;
  let tip: HTMLDivElement | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let over: Element | null = null;
  // The element whose tooltip a press or key closed: it opens again only after a new hover.
  let quietOn: Element | null = null;

  const hide = () => {
    clearTimeout(timer);
    tip?.remove();
    tip = null;
  };

  const show = (el: Element, text: string) => {
    hide();
    tip = doc.createElement("div");
    tip.className = "kit-tooltip";
    tip.setAttribute("role", "tooltip");
    tip.textContent = text;
    doc.body.appendChild(tip);
    const anchor = el.getBoundingClientRect();
    const size = tip.getBoundingClientRect();
    let top = anchor.bottom + GAP;
    if (top + size.height > win.innerHeight - MARGIN) top = anchor.top - GAP - size.height;
    const left = Math.min(Math.max(MARGIN, anchor.left), win.innerWidth - MARGIN - size.width);
    tip.style.left = `${Math.max(MARGIN, left)}px`;
    tip.style.top = `${Math.max(MARGIN, top)}px`;
  };

  const onOver = (event: Event) => {
    const el = (event.target as Element | null)?.closest?.("[title], [data-tooltip]") ?? null;
    if (el === over) return;
    over = el;
    hide();
    if (el !== quietOn) quietOn = null;
    if (!el) return;
    const text = tooltipText(el);
    if (!text || el === quietOn) return;
    timer = setTimeout(() => {
      if (over === el && el.isConnected) show(el, text);
    }, TOOLTIP_DELAY_MS);
  };

  const onOut = (event: Event) => {
    const to = (event as MouseEvent).relatedTarget as Node | null;
    if (over && to && over.contains(to)) return;
    if (!to) {
      over = null;
      quietOn = null;
      hide();
    }
  };

  const quiet = () => {
    quietOn = over;
    hide();
  };

  doc.addEventListener("pointerover", onOver, true);
  doc.addEventListener("pointerout", onOut, true);
  for (const type of ["pointerdown", "keydown", "wheel", "scroll"]) doc.addEventListener(type, quiet, true);
  win.addEventListener("blur", quiet);
  return () => {
    hide();
    doc.removeEventListener("pointerover", onOver, true);
    doc.removeEventListener("pointerout", onOut, true);
    for (const type of ["pointerdown", "keydown", "wheel", "scroll"]) doc.removeEventListener(type, quiet, true);
    win.removeEventListener("blur", quiet);
  };
}
