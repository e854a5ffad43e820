export { compareVersions, parseChangelog, releasesBetween, type Release, type ReleaseSection } from "./changelog";
export { changelogTexts, releaseHistory, whatsNewSinceLastRun } from "./whatsNew";
export { WhatsNewDialog, type WhatsNewDialogProps } from "./WhatsNewDialog";
export { checkForUpdates, isUpdateCheckDue, UPDATE_CHECK_PERIOD_MS, type UpdateState } from "./updateChecks";
export { UpdateDialog, type UpdateDialogProps } from "./UpdateDialog";
