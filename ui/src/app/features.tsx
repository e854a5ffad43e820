/**
 * The notes window's hooks into features that live in their own folders: error
 * reports, what's new, updates, the settings panel, the account plate, voice
 * notes, pin mode and the uninstall dialog. Until a feature is in place its entry
 * here is null, so the control that would start it is not drawn, or draws the
 * least that keeps the window usable; when it lands, its entry becomes a re-export
 * of the real one.
 */
import type { ComponentType, ErrorInfo, ReactNode } from "react";
import type { Prefs } from "../model/settings/prefs";
import { useTexts } from "../kit/useUiLanguage";
import type { NotesCloud } from "../notes/cloudHost";
import type { UpdateHandle } from "../platform/platformTypes";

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

/** One release of the change log, newest first in a list. */
export interface Release {
  /** Digits and dots, or null for the heading of changes not yet released. */
  version: string | null;
  /** yyyy-mm-dd, or null. */
  date: string | null;
  sections: readonly { title: string; items: readonly string[] }[];
}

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

/** What the update dialog shows. */
export type UpdateState =
  | { kind: "available"; update: UpdateHandle; current: string | null }
  | { kind: "latest"; current: string | null }
  | { kind: "failed" };

/** Looking for a new version, by hand or on the automatic schedule. */
export interface UpdateChecks {
  /** A manual check (true) or an automatic one; null when there is nothing to show. */
  check(manual: boolean): Promise<UpdateState | null>;
  /** Whether the automatic check is due. */
  isDue(): boolean;
}

/** Null until the window can look for updates: then nothing checks and no timer runs. */
export const updateChecks: UpdateChecks | null = null;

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

export function AccountPlate(_props: { cloud: NotesCloud; onOpen: () => void }): ReactNode {
  return null;
}

// --- voice notes ---------------------------------------------------------------

export interface VoiceDialogProps {
  title: string;
  onDone: (result: { said: string; path: string; label: string; when: Date }) => void;
  onClose: () => void;
}

/** The dictation dialog; null until voice notes are in place, and then no microphone button is drawn. */
export const VoiceDialog: ComponentType<VoiceDialogProps> | null = null;

// --- pin mode ------------------------------------------------------------------

export { usePinMode, type PinModeOptions } from "../pin/usePinMode";

// --- settings panel ------------------------------------------------------------

export interface SettingsPanelProps {
  section: string | null;
  prefs: Prefs;
  onPrefs: (prefs: Prefs) => void;
  onQuickShortcut: (binding: string) => Promise<void>;
  onHistory: () => void;
  onCheckUpdates: () => void;
  onUninstall: () => void;
  cloud: NotesCloud;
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
