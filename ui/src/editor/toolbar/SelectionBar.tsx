import { BoldIcon, HighlightIcon, ItalicIcon, LinkIcon, StrikeIcon, UnderlineIcon } from "../../kit/icons";
import { useTexts } from "../../kit/useUiLanguage";
import type { ShortcutBindings } from "../../model/settings";
import { CommandButton, type ViewGetter } from "./CommandButton";
import type { BarPosition } from "./layout";

export type SelectionBarProps = {
  view: ViewGetter;
  /** Relative to the editor's parent block. */
  at: BarPosition;
  active: ReadonlySet<string>;
  shortcuts: Partial<ShortcutBindings>;
};

/** The inline formats, floating by a selection. */
export function SelectionBar({ view, at, active, shortcuts }: SelectionBarProps) {
  const t = useTexts();
  const button = { view, active, shortcuts };
  return (
    <div
      className="selection-bar"
      role="toolbar"
      aria-label={t.editor.formatting}
      style={{ left: at.left, top: at.top }}
    >
      <CommandButton id="bold" icon={<BoldIcon />} {...button} />
      <CommandButton id="italic" icon={<ItalicIcon />} {...button} />
      <CommandButton id="underline" icon={<UnderlineIcon />} {...button} />
      <CommandButton id="strike" icon={<StrikeIcon />} {...button} />
      <CommandButton id="highlight" icon={<HighlightIcon />} {...button} />
      <CommandButton id="link" icon={<LinkIcon />} {...button} />
    </div>
  );
}
