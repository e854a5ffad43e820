import type { Theme } from "../model/settings/prefs";
import { HOST_PLATFORM_NAME } from "../platform/hostPlatform";
import { currentPlatform } from "../platform/platform";

/** Whether the notes window draws its own title bar: only inside the desktop host on a Mac. */
export function isMacHost(): boolean {
  const platform = currentPlatform();
  return platform.name === HOST_PLATFORM_NAME && platform.os === "mac";
}

/** Scales the page: the style sheet reads "--zoom", the host zooms the web view itself. */
export function applyZoom(percent: number): void {
  const factor = percent / 100;
  document.documentElement.style.setProperty("--zoom", String(factor));
  currentPlatform()
    .setZoom(factor)
    .catch(() => undefined);
}

/** "system" leaves the colours to the system's appearance; the others force them. */
export function applyTheme(theme: Theme): void {
  const root = document.documentElement;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
  currentPlatform()
    .setWindowTheme(theme === "system" ? null : theme)
    .catch(() => undefined);
}
