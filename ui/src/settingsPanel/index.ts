export { SettingsPanel, settingsSections, type SettingsPanelProps, type SettingsSection } from "./SettingsPanel";
export { ReportsConsentDialog } from "./ReportsConsentDialog";
export { NoticesCard, type NoticesLoader } from "./NoticesCard";
export { applyShortcut, type ShortcutChange } from "./applyShortcut";
