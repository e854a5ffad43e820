import { useEffect, useState, type ReactNode } from "react";
import type { Prefs } from "../model/settings/prefs";
import type { Binding, ShortcutAction } from "../model/settings/shortcuts";
import { useTexts } from "../kit/useUiLanguage";
import { useLatest } from "../kit/useLatest";
import { currentPlatform } from "../platform/platform";
import { applyShortcut } from "./applyShortcut";
import { useShortcutRecorder } from "./useShortcutRecorder";
import { GeneralSection } from "./GeneralSection";
import { AppearanceSection } from "./AppearanceSection";
import { ShortcutsSection } from "./ShortcutsSection";
import { HelpSection } from "./HelpSection";

export const settingsSections = ["general", "account", "appearance", "shortcuts", "help"] as const;
export type SettingsSection = (typeof settingsSections)[number];

export interface SettingsPanelProps {
  prefs: Prefs;
  /** Stores and applies the new record; called at once on every change. */
  onChange: (prefs: Prefs) => void;
  onClose: () => void;
  /** Registers the quick-entry binding with the system; rejects when the system refuses it. */
  onQuickShortcut: (binding: Binding) => Promise<void>;
  onShowHistory: () => void;
  onCheckForUpdates: () => void;
  onUninstall: () => void;
  /** What the account section shows. */
  account: ReactNode;
  /** The section shown first; "general" when absent. */
  initialSection?: SettingsSection | null;
}

/**
 * The settings, shown in the notes window in place of the notes. There is nothing
 * to apply or cancel: each change is stored when it is made.
 */
export function SettingsPanel(props: SettingsPanelProps) {
  const { prefs, onClose } = props;
  const t = useTexts();
  const [section, setSection] = useState<SettingsSection>(props.initialSection ?? "general");
  const [version, setVersion] = useState<string | null>(null);
  const latest = useLatest(props);

  useEffect(() => {
    let live = true;
    currentPlatform()
      .appVersion()
      .then((v) => live && setVersion(v))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const recorder = useShortcutRecorder(async (action: ShortcutAction, binding: Binding) => {
    const change = await applyShortcut(latest.current.prefs.shortcuts, action, binding, (b) =>
      latest.current.onQuickShortcut(b),
    );
    if ("problem" in change) return change.problem;
    latest.current.onChange({ ...latest.current.prefs, shortcuts: change.shortcuts });
    return null;
  });

  // After the recorder's: a press it takes never gets here.
  const recording = recorder.recording !== null;
  // While recording, the window holds the keyboard: a combination another program has grabbed
  // then reaches the recorder, and registering it finds it taken.
  useEffect(() => {
    if (!recording) return;
    const platform = currentPlatform();
    platform.holdKeyboard(true).catch(() => undefined);
    return () => void platform.holdKeyboard(false).catch(() => undefined);
  }, [recording]);
  useEffect(() => {
    if (recording) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) latest.current.onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [recording, latest]);

  const change = <K extends keyof Prefs>(field: K, value: Prefs[K]) =>
    latest.current.onChange({ ...latest.current.prefs, [field]: value });

  return (
    <section className="settings" aria-label={t.settings.title}>
      <nav className="settings-nav">
        {settingsSections.map((id) => (
          <button
            key={id}
            type="button"
            className={id === section ? "is-on" : undefined}
            aria-current={id === section ? "page" : undefined}
            onClick={() => setSection(id)}
          >
            {t.settings.sections[id]}
          </button>
        ))}
      </nav>
      <div className="settings-main">
        <div className="settings-head">
          <h1>{t.settings.sections[section]}</h1>
          <button type="button" className="settings-close" aria-label={t.close} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="settings-body">
          {section === "general" && <GeneralSection prefs={prefs} change={change} />}
          {section === "account" && props.account}
          {section === "appearance" && <AppearanceSection prefs={prefs} change={change} />}
          {section === "shortcuts" && <ShortcutsSection stored={prefs.shortcuts} recorder={recorder} />}
          {section === "help" && (
            <HelpSection
              prefs={prefs}
              change={change}
              version={version}
              canUninstall={currentPlatform().canUninstall}
              onShowHistory={props.onShowHistory}
              onCheckForUpdates={props.onCheckForUpdates}
              onUninstall={props.onUninstall}
            />
          )}
        </div>
      </div>
    </section>
  );
}
