/**
 * The formatting toolbar above the note: history, inline formats with the text
 * colour, block formats in two menus, and insertions. Groups that do not fit
 * move into a "more" pop-up at the strip's end.
 */
import { redo, undo } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { memo, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { FunctionsMenuButton } from "../../kit/FunctionsMenuButton";
import {
  AttachIcon,
  BoldIcon,
  BulletListIcon,
  ChecklistIcon,
  ChevronDownIcon,
  ClearFormatIcon,
  CodeIcon,
  Heading1Icon,
  Heading2Icon,
  Heading3Icon,
  HighlightIcon,
  ItalicIcon,
  LinkIcon,
  MoreIcon,
  NumberedListIcon,
  PlainTextIcon,
  RedoIcon,
  SigmaIcon,
  StrikeIcon,
  TableIcon,
  UnderlineIcon,
  UndoIcon,
} from "../../kit/icons";
import { keepFocus, keepFocusAndStop } from "../../kit/keepFocus";
import { useDismiss } from "../../kit/useDismiss";
import { useTexts } from "../../kit/useUiLanguage";
import { bindingDisplay, loadTextColor, saveTextColor, type ShortcutBindings } from "../../model/settings";
import type { EditorFiles } from "../editorFiles";
import { insertFunctionCall, setTextColor, type FormatCommandId } from "../formatCommands";
import type { TextColorName } from "../markdownDialect";
import { pasteFiles } from "../pasteFiles";
import { insertTable } from "../tables/tableWidgets";
import { CommandButton, type ViewGetter } from "./CommandButton";
import { FormatMenuButton } from "./FormatMenuButton";
import { rememberedTextColor, visibleGroupCount } from "./layout";
import { TableSizePicker } from "./TableSizePicker";
import { TextColorButton } from "./TextColorButton";

export type FormatToolbarProps = {
  view: ViewGetter;
  shortcuts: Partial<ShortcutBindings>;
  active: ReadonlySet<string>;
  files: EditorFiles;
};

function reportFailure(error: unknown) {
  console.error("Could not attach the files:", error);
}

const GROUPS = 4;
const OVERFLOW_GAP = 6;
const textStyleIds: readonly string[] = ["h1", "h2", "h3", "plainText", "code", "clearFormat"];
const listIds: readonly string[] = ["bulletList", "numberedList", "checklist"];

function FormatToolbarStrip({ view, shortcuts, active, files }: FormatToolbarProps) {
  const [color, setColor] = useState<TextColorName | null>(() => rememberedTextColor(loadTextColor()));
  const [shown, setShown] = useState(GROUPS);
  const [moreAt, setMoreAt] = useState<{ right: number; top: number } | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const widths = useRef<number[]>(new Array(GROUPS).fill(0));
  const overflow = useRef<HTMLDivElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  // Read in render: a language switch draws the strip again with the new texts.
  const t = useTexts();
  useDismiss(overflow, moreAt !== null, () => setMoreAt(null));

  useLayoutEffect(() => {
    const el = strip.current;
    if (!el) return;
    const layout = () => {
      for (const child of el.children) {
        const at = (child as HTMLElement).dataset.group;
        if (at !== undefined) widths.current[Number(at)] = child.getBoundingClientRect().width;
      }
      const style = getComputedStyle(el);
      const available = el.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0");
      // A strip that is not laid out (hidden, or no layout at all) has nothing to fit into.
      if (el.clientWidth > 0) setShown(visibleGroupCount(widths.current, available));
    };
    layout();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(layout);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  if (shown === GROUPS && moreAt) setMoreAt(null);

  const command = (id: FormatCommandId, icon: ReactNode) => (
    <CommandButton key={id} id={id} icon={icon} view={view} active={active} shortcuts={shortcuts} />
  );
  const withView = (run: (v: EditorView) => void) => () => {
    const v = view();
    if (v) run(v);
  };
  const pickColor = (picked: TextColorName | null) => {
    setColor(picked);
    saveTextColor(picked ?? "");
    withView((v) => setTextColor(v, picked))();
  };
  const historyButton = (label: string, binding: string, icon: ReactNode, run: typeof undo) => (
    <button
      type="button"
      title={`${label} (${bindingDisplay(binding)})`}
      aria-label={label}
      onMouseDown={(e) => {
        e.preventDefault();
        withView((v) => run(v))();
      }}
    >
      {icon}
    </button>
  );

  const groups: ReactNode[] = [
    <>
      {historyButton(t.window.undo, "Mod+KeyZ", <UndoIcon />, undo)}
      {historyButton(t.window.redo, "Mod+Shift+KeyZ", <RedoIcon />, redo)}
    </>,
    <>
      {command("bold", <BoldIcon />)}
      {command("italic", <ItalicIcon />)}
      {command("underline", <UnderlineIcon />)}
      {command("strike", <StrikeIcon />)}
      {command("highlight", <HighlightIcon />)}
      <TextColorButton last={color} onPick={pickColor} />
    </>,
    <>
      <FormatMenuButton
        title={t.editor.textStyle}
        label={<Heading1Icon />}
        lit={textStyleIds.some((id) => active.has(id))}
      >
        <div className="format-group">
          {command("h1", <Heading1Icon />)}
          {command("h2", <Heading2Icon />)}
          {command("h3", <Heading3Icon />)}
          {command("plainText", <PlainTextIcon />)}
        </div>
        <div className="format-group">
          {command("code", <CodeIcon />)}
          {command("clearFormat", <ClearFormatIcon />)}
        </div>
      </FormatMenuButton>
      <FormatMenuButton title={t.editor.lists} label={<BulletListIcon />} lit={listIds.some((id) => active.has(id))}>
        <div className="format-group">
          {command("bulletList", <BulletListIcon />)}
          {command("numberedList", <NumberedListIcon />)}
          {command("checklist", <ChecklistIcon />)}
        </div>
      </FormatMenuButton>
    </>,
    <>
      {command("link", <LinkIcon />)}
      <TableSizePicker
        title={t.editor.insertTable}
        label={<TableIcon />}
        onPick={(size) => withView((v) => insertTable(v, size))()}
      />
      <FunctionsMenuButton
        title={t.editor.functions}
        label={
          <>
            <SigmaIcon />
            <ChevronDownIcon />
          </>
        }
        onPick={(name) => withView((v) => insertFunctionCall(v, name))()}
      />
      <button
        type="button"
        title={t.editor.attach}
        aria-label={t.editor.attach}
        onMouseDown={keepFocus}
        onClick={() => chooser.current?.click()}
      >
        <AttachIcon />
      </button>
    </>,
  ];

  return (
    <div ref={strip} className="format-toolbar" role="toolbar" aria-label={t.editor.formatting}>
      {groups.slice(0, shown).map((group, i) => (
        <div key={i} className="format-group" data-group={i}>
          {group}
        </div>
      ))}
      {shown < GROUPS && (
        <div className="format-group format-more">
          <button
            type="button"
            className={moreAt ? "is-on" : undefined}
            title={t.editor.moreTools}
            aria-label={t.editor.moreTools}
            aria-haspopup="true"
            aria-expanded={moreAt !== null}
            onMouseDown={keepFocusAndStop}
            onClick={(e) => {
              if (moreAt) return setMoreAt(null);
              const rect = e.currentTarget.getBoundingClientRect();
              setMoreAt({ right: window.innerWidth - rect.right, top: rect.bottom + OVERFLOW_GAP });
            }}
          >
            <MoreIcon />
          </button>
          {moreAt && (
            <div ref={overflow} className="format-overflow" style={{ right: moreAt.right, top: moreAt.top }}>
              {groups.slice(shown).map((group, i) => (
                <div key={shown + i} className="format-group">
                  {group}
                </div>
              ))}
            </div>
          )}
        </div>
      )}
      <input
        ref={chooser}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          const chosen = [...(e.currentTarget.files ?? [])];
          // Emptied, so that choosing the same file again is noticed.
          e.currentTarget.value = "";
          const v = view();
          if (chosen.length > 0 && v) pasteFiles(v, chosen, files).catch(reportFailure);
        }}
      />
    </div>
  );
}

/** The toolbar; it draws again only when one of its props changes. */
export const FormatToolbar = memo(FormatToolbarStrip);
