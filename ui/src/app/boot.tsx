import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { setTextsOs, setUiLanguage } from "../model/settings/language";
import { loadPrefs } from "../model/settings/prefs";
import { setShortcutOs } from "../model/settings/shortcuts";
import { reportError, rootErrorHandler, setErrorReporting } from "../kit/errorReports";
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

// Each window loads only its own root's code: the quick-entry page, kept loaded in a web process
// of its own, then holds none of the notes window's editor, panels and account code.
const roots: Record<RootKind, () => Promise<ComponentType>> = {
  phone: () => import("./PhoneApp").then((m) => m.PhoneApp),
  main: () => import("./MainWindow").then((m) => m.MainWindow),
  quick: () => import("./QuickEntryWindow").then((m) => m.QuickEntryWindow),
  preview: () => import("./PreviewWindow").then((m) => m.PreviewWindow),
};

/** Starts the page: language and key forms first, then the root of this window. */
export function bootApp(): void {
  // Steps of the start-up trace (see shell/startup_trace.h): the script has loaded, the root renders.
  performance.mark("quillet-boot");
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
  const element = document.getElementById("root");
  if (!element) return;
  roots[kind]()
    .then((Root) => {
      performance.mark("quillet-render");
      createRoot(element, { onUncaughtError: rootErrorHandler }).render(
        <StrictMode>
          <Root />
        </StrictMode>,
      );
    })
    .catch(reportError);
}
