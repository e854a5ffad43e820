import { copyText } from "./hostDeps";

/** How long a copied value shows its flash. */
export const COPY_FLASH_MS = 600;

/**
 * Copies the text and flashes the element. Each copy schedules its own end of
 * the flash, so a second copy within the flash does not lengthen it.
 */
export function copyWithFlash(element: Element, text: string): void {
  // Copying is a convenience; a refused clipboard must not surface as an error.
  Promise.resolve()
    .then(() => copyText(text))
    .catch(() => undefined);
  element.classList.add("is-copied");
  setTimeout(() => element.classList.remove("is-copied"), COPY_FLASH_MS);
}
