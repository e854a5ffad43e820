import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { setTextsOs, setUiLanguage } from "../model/settings/language";
import { loadPrefs } from "../model/settings/prefs";
import { setShortcutOs } from "../model/settings/shortcuts";
import { catchEarlyErrors, reportError, rootErrorHandler, setErrorReporting } from "../kit/errorReports";
import { currentPlatform } from "../platform/platform";
import { findShell } from "../platform/bridge";
import { installTooltips } from "../kit/tooltips";
import type { WindowKind } from "../platform/windowKind";

export type RootKind = WindowKind | "phone";

/** A phone host announces itself with its bridge object before the page's code runs. */
export function hasPhoneBridge(global: object = globalThis): boolean {
  const shell = (global as { QuilletShell?: unknown }).QuilletShell;
  return shell != null && typeof shell === "object";
}

/** The phone layout wherever a phone host is present, else the window's own root. */
export function chooseRoot(phone: boolean, kind: WindowKind): RootKind {
  return phone ? "phone" : kind;
}

/** The roots a page's own entry script has loaded with it; a page draws these without waiting. */
export type OwnRoots = Partial<Record<RootKind, ComponentType>>;

// Any other root is a chunk of its own, loaded when the page turns out to need it (the phone
// layout, or an old address such as index.html?quick): each window's page holds only its own
// root's code, so the quick-entry page, kept loaded, holds none of the notes window's.
const otherRoots: Record<RootKind, () => Promise<ComponentType>> = {
  phone: () => import("./PhoneApp").then((m) => m.PhoneApp),
  main: () => import("./MainWindow").then((m) => m.MainWindow),
  quick: () => import("./QuickEntryWindow").then((m) => m.QuickEntryWindow),
  preview: () => import("./PreviewWindow").then((m) => m.PreviewWindow),
};

/**
 * Starts the page: language and key forms first, then the root of this window. `early` holds work
 * of a window's root that starts before it renders (such as host reads the root will wait for).
 */
export function bootApp(own: OwnRoots, early: Partial<Record<RootKind, () => void>> = {}): void {
  // Steps of the start-up trace (see shell/startup_trace.h): the script has loaded, the root renders.
  performance.mark("quillet-boot");
  catchEarlyErrors();
  setShortcutOs(currentPlatform().os);
  setTextsOs(currentPlatform().os);
  const prefs = loadPrefs();
  setUiLanguage(prefs.language);
  currentPlatform()
    .appVersion()
    .then((version) => setErrorReporting(prefs.sendErrorReports, version))
    .catch(() => undefined);

  // The desktop app draws its own tooltips; its engine's own misbehave (see kit/tooltips.ts).
  if (findShell() !== null) installTooltips(document);

  const kind = chooseRoot(hasPhoneBridge(), currentPlatform().windowKind());
  document.documentElement.dataset.windowKind = kind;
  early[kind]?.();
  const element = document.getElementById("root");
  if (!element) return;
  const render = (Root: ComponentType) => {
    performance.mark("quillet-render");
    createRoot(element, { onUncaughtError: rootErrorHandler }).render(
      <StrictMode>
        <Root />
      </StrictMode>,
    );
  };
  const Root = own[kind];
  if (Root) render(Root);
  else otherRoots[kind]().then(render).catch(reportError);
}
