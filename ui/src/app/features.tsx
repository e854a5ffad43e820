/**
 * The notes window's hooks into features that live in their own folders: error
 * reports, what's new, updates, the settings panel, the account plate, voice
 * notes, pin mode and the uninstall dialog. Until a feature is in place its entry
 * here is null, so the control that would start it is not drawn, or draws the
 * least that keeps the window usable; when it lands, its entry becomes a re-export
 * of the real one.
 */
import { useMemo } from "react";
import { useCloudState, type CloudController } from "../account";
import type { UiLanguage } from "../model/settings/language";
import type { VoiceRecognition } from "../voice";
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

/** The account plate at the foot of the sidebar, the account section of the settings, and the window's cloud controller. */
export { AccountPanel, AccountPlate, createWindowCloud, type CloudController } from "../account";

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
 * rights include dictation.
 */
export function useDictation(cloud: CloudController): Dictation | null {
  const dictation = useCloudState(cloud).rights.dictation;
  return useMemo(
    () => (dictation ? (pcm: string, language: UiLanguage) => cloud.dictate("cache", pcm, language) : null),
    [cloud, dictation],
  );
}

// --- pin mode ------------------------------------------------------------------

export { usePinMode, type PinModeOptions } from "../pin/usePinMode";

// --- settings panel ------------------------------------------------------------

export { SettingsPanel, type SettingsPanelProps, type SettingsSection } from "../settingsPanel/SettingsPanel";
