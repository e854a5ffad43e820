/**
 * The notes window's hooks into features that live in their own folders: error
 * reports, what's new, updates, the settings panel, the account plate, voice
 * notes, pin mode and the uninstall dialog. Until a feature is in place its entry
 * here is null, so the control that would start it is not drawn, or draws the
 * least that keeps the window usable; when it lands, its entry becomes a re-export
 * of the real one.
 */
import type { ReactNode } from "react";
import type { UiLanguage } from "../model/settings/language";
import type { VoiceRecognition } from "../voice";
import type { NotesCloud } from "../notes/cloudHost";
import { checkForUpdates, isUpdateCheckDue, type UpdateState } from "../updates";

// --- error reports ---------------------------------------------------------

export { reportError, rootErrorHandler, setErrorReporting } from "../kit/errorReports";

/** The first-run question about error reports, answered once. */
export { ReportsConsentDialog } from "../settingsPanel/ReportsConsentDialog";

// --- what's new and updates --------------------------------------------------

export {
  UpdateDialog,
  WhatsNewDialog,
  releaseHistory,
  whatsNewSinceLastRun,
  type Release,
  type UpdateDialogProps,
  type UpdateState,
  type WhatsNewDialogProps,
} from "../updates";

/** Looking for a new version, by hand or on the automatic schedule. */
export interface UpdateChecks {
  /** A manual check (true) or an automatic one; null when there is nothing to show. */
  check(manual: boolean): Promise<UpdateState | null>;
  /** Whether the automatic check is due. */
  isDue(): boolean;
}

/** Null where the window cannot look for updates: then nothing checks and no timer runs. */
export const updateChecks: UpdateChecks | null = { check: checkForUpdates, isDue: () => isUpdateCheckDue() };

// --- uninstall -----------------------------------------------------------------

export { UninstallDialog } from "../uninstall";

// --- account -------------------------------------------------------------------

export function AccountPlate(_props: { cloud: NotesCloud; onOpen: () => void }): ReactNode {
  return null;
}

/** The account section of the settings: sign-in, plan and sync; empty until the account panel is in place. */
export function AccountPanel(_props: { cloud: NotesCloud }): ReactNode {
  return null;
}

// --- voice notes ---------------------------------------------------------------

export {
  VoiceDialog,
  insertVoiceBlock,
  voiceNoteBlock,
  voiceNoteTitle,
  type VoiceDialogProps,
  type VoiceRecognition,
  type VoiceResult,
} from "../voice";

/** Recognizes a recording's 16 kHz copy in the cloud, by its file name, in the interface language. */
export type Dictation = (pcm: string, language: UiLanguage) => Promise<VoiceRecognition>;

/**
 * The cloud dictation the window's voice dialog may use: present only while the account's
 * rights include dictation. None until the cloud controller is in place.
 */
export function useDictation(_cloud: NotesCloud): Dictation | null {
  return null;
}

// --- pin mode ------------------------------------------------------------------

export { usePinMode, type PinModeOptions } from "../pin/usePinMode";

// --- settings panel ------------------------------------------------------------

export { SettingsPanel, type SettingsPanelProps, type SettingsSection } from "../settingsPanel/SettingsPanel";
