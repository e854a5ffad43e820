import {
  bindingDisplay,
  defaultBindings,
  effectiveBindings,
  shortcutActions,
  shortcutGroupOf,
  type ShortcutAction,
  type ShortcutGroup,
} from "../model/settings/shortcuts";
import { useTexts } from "../kit/useUiLanguage";
import { Card } from "./controls";
import type { ShortcutRecorder } from "./useShortcutRecorder";

const GROUPS: readonly ShortcutGroup[] = ["general", "formatting"];

export function ShortcutsSection({
  stored,
  recorder,
}: {
  stored: Readonly<Record<string, string>>;
  recorder: ShortcutRecorder;
}) {
  const t = useTexts();
  const s = t.settings;
  const bindings = effectiveBindings(stored);
  return (
    <>
      <p className="settings-hint">{s.shortcutsHint}</p>
      {GROUPS.map((group) => (
        <div key={group}>
          <h3 className="settings-group-title">{t.shortcutGroups[group]}</h3>
          <Card>
            {shortcutActions
              .filter((action) => shortcutGroupOf[action] === group)
              .map((action) => (
                <ShortcutRow key={action} action={action} binding={bindings[action]} recorder={recorder} />
              ))}
          </Card>
        </div>
      ))}
      <Card>
        <FixedRow label={s.undoRedo} keys={`${bindingDisplay("Mod+KeyZ")} / ${bindingDisplay("Mod+Shift+KeyZ")}`} />
        <FixedRow label={t.reserved.closeTab} keys={bindingDisplay("Mod+KeyW")} />
      </Card>
    </>
  );
}

function ShortcutRow({
  action,
  binding,
  recorder,
}: {
  action: ShortcutAction;
  binding: string;
  recorder: ShortcutRecorder;
}) {
  const t = useTexts();
  const s = t.settings;
  const recording = recorder.recording === action;
  const fallback = defaultBindings[action];
  const keyClass = "shortcut-key" + (recording ? " is-recording" : "") + (binding === "" ? " is-empty" : "");
  return (
    <div className="settings-row shortcut-row" data-action={action}>
      <div className="settings-label">{t.actions[action]}</div>
      <div className="settings-control">
        {binding !== fallback && (
          <button
            type="button"
            className="shortcut-action"
            title={s.resetShortcutTo(bindingDisplay(fallback))}
            aria-label={s.resetShortcut}
            onClick={() => recorder.apply(action, fallback)}
          >
            ↺
          </button>
        )}
        {binding !== "" && (
          <button
            type="button"
            className="shortcut-action"
            title={s.clearShortcutHint}
            aria-label={s.clearShortcut}
            onClick={() => recorder.apply(action, "")}
          >
            ✕
          </button>
        )}
        <button type="button" className={keyClass} onClick={() => recorder.toggle(action)}>
          {recording ? s.pressKeys : binding === "" ? t.none : bindingDisplay(binding)}
        </button>
      </div>
      {recorder.problem?.action === action && (
        <div className="shortcut-problem" role="alert">
          {recorder.problem.text}
        </div>
      )}
    </div>
  );
}

function FixedRow({ label, keys }: { label: string; keys: string }) {
  return (
    <div className="settings-row shortcut-row is-fixed">
      <div className="settings-label">{label}</div>
      <div className="settings-control">
        <span className="shortcut-key">{keys}</span>
      </div>
    </div>
  );
}
