/**
 * The notes window's hooks into features that live in their own folders: error
 * reports, what's new, updates, the settings panel, the account plate, voice
 * notes, pin mode and the uninstall dialog. Until a feature is in place its entry
 * here does nothing (or draws the least that keeps the window usable); when it
 * lands, its entry becomes a re-export of the real one.
 */
import type { ErrorInfo, ReactNode } from "react";
import type { Prefs } from "../model/settings/prefs";
import { useTexts } from "../kit/useUiLanguage";

// --- error reports ---------------------------------------------------------

/** Handler of render errors that escape every component. */
export function rootErrorHandler(error: unknown, info: ErrorInfo): void {
  console.error("render error:", error, info.componentStack);
}

export function setErrorReporting(_send: boolean, _version: string | null): void {}

export interface ConsentDialogProps {
  onAnswer: (send: boolean) => void;
}

export function ErrorReportConsent(_props: ConsentDialogProps): ReactNode {
  return null;
}

// --- what's new and updates --------------------------------------------------

export type Release = unknown;

export function whatsNewSinceLastRun(): readonly Release[] {
  return [];
}

export function releaseHistory(): readonly Release[] {
  return [];
}

export interface WhatsNewDialogProps {
  title: string;
  releases: readonly Release[];
  onClose: () => void;
}

export function WhatsNewDialog(_props: WhatsNewDialogProps): ReactNode {
  return null;
}

export type UpdateState = unknown;

/** A manual check (true) or an automatic one; null when there is nothing to show. */
export async function checkForUpdates(_manual: boolean): Promise<UpdateState | null> {
  return null;
}

export function isUpdateCheckDue(): boolean {
  return false;
}

export interface UpdateDialogProps {
  state: UpdateState;
  onClose: () => void;
}

export function UpdateDialog(_props: UpdateDialogProps): ReactNode {
  return null;
}

// --- uninstall -----------------------------------------------------------------

export function UninstallDialog(_props: { onClose: () => void }): ReactNode {
  return null;
}

// --- account -------------------------------------------------------------------

export function AccountPlate(_props: { cloud: unknown; onOpen: () => void }): ReactNode {
  return null;
}

// --- voice notes ---------------------------------------------------------------

export interface VoiceDialogProps {
  title: string;
  onDone: (result: { said: string; path: string; label: string; when: Date }) => void;
  onClose: () => void;
}

export function VoiceDialog(_props: VoiceDialogProps): ReactNode {
  return null;
}

// --- pin mode ------------------------------------------------------------------

export interface PinModeOptions {
  prefs: Prefs;
  updatePrefs: (change: (prefs: Prefs) => Prefs) => void;
  sidebarOpen: boolean;
  setSidebarOpen: (open: boolean) => void;
}

/** The pin button's toggle. */
export function usePinMode(_options: PinModeOptions): () => void {
  return noop;
}

function noop(): void {}

// --- settings panel ------------------------------------------------------------

export interface SettingsPanelProps {
  section: string | null;
  prefs: Prefs;
  onPrefs: (prefs: Prefs) => void;
  onQuickShortcut: (binding: string) => Promise<void>;
  onHistory: () => void;
  onCheckUpdates: () => void;
  onUninstall: () => void;
  cloud: unknown;
  onClose: () => void;
}

/** Until the panel is in place: its heading and a way back to the notes. */
export function SettingsPanel({ onClose }: SettingsPanelProps): ReactNode {
  const t = useTexts();
  return (
    <section className="settings" aria-label={t.settings.title}>
      <h1>{t.settings.title}</h1>
      <button type="button" onClick={onClose}>
        {t.close}
      </button>
    </section>
  );
}
