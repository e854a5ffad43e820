/**
 * The picture overlay: a note's pictures one at a time, large, with arrows to step through them
 * and a button that opens the current one in the system's viewer. The preview window draws it full
 * size; a page without that window draws it over the notes window.
 */
import { texts } from "../model/settings";
import type { PreviewImage } from "../platform";

export interface PreviewHandlers {
  url(path: string): Promise<string>;
  open(path: string): void;
}

export interface PreviewOptions {
  standalone?: boolean;
  onClose?: () => void;
}

// The overlay open in this window: removing it takes its key capture with it.
let current: { remove(): void } | null = null;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  if (className) el.className = className;
  return el;
}

/** Shows the pictures from `index` on, replacing an overlay already open (without calling its close). */
export function showImagePreview(
  images: PreviewImage[],
  index: number,
  handlers: PreviewHandlers,
  options: PreviewOptions = {},
): void {
  current?.remove();
  if (images.length === 0) return;
  let at = Math.min(Math.max(0, Math.trunc(index) || 0), images.length - 1);

  const root = element("div", options.standalone ? "image-preview is-standalone" : "image-preview");
  root.setAttribute("role", "dialog");
  const img = element("img");
  const bar = element("div", "image-preview-bar");
  const caption = element("span");
  const openButton = element("button");
  openButton.type = "button";
  openButton.textContent = texts().editor.openInApp;
  bar.append(caption, openButton);
  root.append(img, bar);
  let prev: HTMLButtonElement | null = null;
  let next: HTMLButtonElement | null = null;
  if (images.length > 1) {
    prev = element("button", "image-preview-arrow is-prev");
    prev.type = "button";
    prev.textContent = "‹";
    next = element("button", "image-preview-arrow is-next");
    next.type = "button";
    next.textContent = "›";
    root.append(prev, next);
  }

  const render = () => {
    const image = images[at];
    const shown = at;
    img.alt = image.name;
    img.removeAttribute("src");
    handlers.url(image.path).then(
      (url) => {
        // A URL that arrives after the user stepped on is no longer wanted.
        if (shown === at && current === overlay && url) img.src = url;
      },
      () => undefined,
    );
    caption.textContent = images.length === 1 ? image.name : `${image.name} · ${at + 1} / ${images.length}`;
    if (prev) prev.disabled = at === 0;
    if (next) next.disabled = at === images.length - 1;
  };
  const step = (by: number) => {
    at = Math.min(Math.max(0, at + by), images.length - 1);
    render();
  };

  const onKey = (event: KeyboardEvent) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.type !== "keydown") return;
    if (event.key === "Escape" || event.key === " ") close();
    else if (event.key === "ArrowLeft") step(-1);
    else if (event.key === "ArrowRight") step(1);
  };
  const overlay = {
    remove() {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", onKey, true);
      window.removeEventListener("keypress", onKey, true);
      root.remove();
      if (current === overlay) current = null;
    },
  };
  const close = () => {
    overlay.remove();
    options.onClose?.();
  };

  root.addEventListener("click", (event) => {
    if (event.target === root || event.target === img) close();
  });
  bar.addEventListener("click", (event) => event.stopPropagation());
  openButton.addEventListener("click", (event) => {
    event.stopPropagation();
    handlers.open(images[at].path);
  });
  prev?.addEventListener("click", (event) => {
    event.stopPropagation();
    step(-1);
  });
  next?.addEventListener("click", (event) => {
    event.stopPropagation();
    step(1);
  });

  window.addEventListener("keydown", onKey, true);
  window.addEventListener("keyup", onKey, true);
  window.addEventListener("keypress", onKey, true);
  current = overlay;
  document.body.append(root);
  render();
}

/** No element of the page holds the keyboard focus (the focused element is none or the body). */
export function isNothingFocused(): boolean {
  const active = document.activeElement;
  return !active || active === document.body;
}
