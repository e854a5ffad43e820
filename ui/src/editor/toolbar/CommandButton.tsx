import type { EditorView } from "@codemirror/view";
import type { ReactNode } from "react";
import { actionLabel } from "../../model/actions";
import { actionBinding } from "../../model/boundActions";
import { useTexts } from "../../kit/useUiLanguage";
import { bindingHint, texts, type ShortcutBindings } from "../../model/settings";
import { formatCommands, type FormatCommandId } from "../formatCommands";

export type ViewGetter = () => EditorView | null;

export type CommandButtonProps = {
  id: FormatCommandId;
  icon: ReactNode;
  view: ViewGetter;
  active: ReadonlySet<string>;
  shortcuts: Partial<ShortcutBindings>;
};

/** The tooltip of a format command: its name and keys; the link's tells how links open. */
export function commandTitle(id: FormatCommandId, shortcuts: Partial<ShortcutBindings>): string {
  const t = texts();
  if (id === "link") return t.editor.linkHint;
  return actionLabel(id, t) + bindingHint(actionBinding(id, shortcuts));
}

/** A button that runs a format command on press, leaving the focus and selection in the editor. */
export function CommandButton({ id, icon, view, active, shortcuts }: CommandButtonProps) {
  const t = useTexts();
  const on = active.has(id);
  return (
    <button
      type="button"
      className={on ? "is-on" : undefined}
      aria-pressed={on}
      title={commandTitle(id, shortcuts)}
      aria-label={actionLabel(id, t)}
      onMouseDown={(e) => {
        e.preventDefault();
        const v = view();
        if (v) formatCommands[id](v);
      }}
    >
      {icon}
    </button>
  );
}
