import type { Actions } from "../model/actions";
import { useTexts } from "./useUiLanguage";
import { PinIcon, SettingsIcon } from "./icons";
import { keepFocus } from "./keepFocus";

/** The window's pin mode: whether it is pinned and the switch. */
export interface PinControl {
  pinned: boolean;
  toggle: () => void;
}

export interface WindowToolsProps {
  actions: Actions;
  /** Null where the window cannot be pinned: then there is no pin button. */
  pin: PinControl | null;
  settingsOpen: boolean;
}

/** The pin and settings buttons of the title bar or the tab bar. */
export function WindowTools({ actions, pin, settingsOpen }: WindowToolsProps) {
  const t = useTexts();
  return (
    <div className="window-tools">
      {pin && <PinButton {...pin} />}
      <button
        type="button"
        className={"tab-tool" + (settingsOpen ? " is-on" : "")}
        title={t.window.settings + actions.hint("settings")}
        aria-label={t.window.settings}
        onClick={() => actions.run("settings")}
      >
        <SettingsIcon />
      </button>
    </div>
  );
}

function PinButton({ pinned, toggle }: PinControl) {
  const t = useTexts();
  return (
    <button
      type="button"
      className={"tab-tool pin-tool" + (pinned ? " is-pinned" : "")}
      title={pinned ? t.window.pinOn : t.window.pin}
      aria-label={t.window.pin}
      aria-pressed={pinned}
      onMouseDown={keepFocus}
      onClick={toggle}
    >
      <PinIcon />
      {pinned && (
        <span className="pin-word">
          <span className="pin-now">{t.window.pinned}</span>
          <span className="pin-undo">{t.window.unpin}</span>
        </span>
      )}
    </button>
  );
}
