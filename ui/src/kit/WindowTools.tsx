import { bindingHint, type ShortcutBindings } from "../model/settings/shortcuts";
import { useTexts } from "./useUiLanguage";
import { PinIcon, SettingsIcon } from "./icons";
import { keepFocus } from "./keepFocus";

export interface WindowToolsProps {
  shortcuts: Pick<ShortcutBindings, "settings">;
  pinned: boolean;
  onTogglePin: () => void;
  onOpenSettings: () => void;
  settingsOpen: boolean;
}

/** The pin and settings buttons of the title bar or the tab bar. */
export function WindowTools({ shortcuts, pinned, onTogglePin, onOpenSettings, settingsOpen }: WindowToolsProps) {
  const t = useTexts();
  return (
    <div className="window-tools">
      <button
        type="button"
        className={"tab-tool pin-tool" + (pinned ? " is-pinned" : "")}
        title={pinned ? t.window.pinOn : t.window.pin}
        aria-label={t.window.pin}
        aria-pressed={pinned}
        onMouseDown={keepFocus}
        onClick={onTogglePin}
      >
        <PinIcon />
        {pinned && (
          <span className="pin-word">
            <span className="pin-now">{t.window.pinned}</span>
            <span className="pin-undo">{t.window.unpin}</span>
          </span>
        )}
      </button>
      <button
        type="button"
        className={"tab-tool" + (settingsOpen ? " is-on" : "")}
        title={t.window.settings + bindingHint(shortcuts.settings)}
        aria-label={t.window.settings}
        onClick={onOpenSettings}
      >
        <SettingsIcon />
      </button>
    </div>
  );
}
