import { useRef, useState } from "react";
import { noteDisplayName } from "../model/settings/language";
import { useTexts } from "../kit/useUiLanguage";
import { ArchiveIcon, CopyIcon, FolderIcon, PinIcon, TableIcon, TrashIcon } from "../kit/icons";
import { keepFocus } from "../kit/keepFocus";
import type { Point } from "../kit/menuPlacement";
import { useDismiss } from "../kit/useDismiss";
import { INBOX_ID, parentPath, type GroupPath, type NoteId } from "../model/notes/ids";
import { tagColor, type NoteMark, type TagColors } from "../model/notes/marks";
import type { CopyMode } from "./TabBar";
import { usePopupPlacement } from "./usePopupPlacement";

export interface NoteMenuProps {
  id: NoteId;
  at: Point;
  mark: NoteMark;
  /** Every tag in use, sorted. */
  knownTags: readonly string[];
  tagColors: TagColors;
  pinned: boolean;
  groups: readonly GroupPath[];
  onClose: () => void;
  onTags: (id: NoteId, tags: string[]) => void;
  onNewTag: () => void;
  onTogglePin: (id: NoteId) => void;
  onArchive: (id: NoteId, archived: boolean) => void;
  onAskDelete: (id: NoteId) => void;
  onMove: (id: NoteId, group: GroupPath | null) => void;
  onCopy: (id: NoteId, mode: CopyMode) => void;
}

/** The note's context menu: its tags, pin, archive, delete, move and copy. */
export function NoteMenu(props: NoteMenuProps) {
  const { id, mark, tagColors } = props;
  const t = useTexts();
  const ref = useRef<HTMLDivElement>(null);
  const pos = usePopupPlacement(ref, props.at);
  const [moveOpen, setMoveOpen] = useState(false);
  useDismiss(ref, true, props.onClose);
  const inbox = id === INBOX_ID;
  const group = parentPath(id);
  const others = props.knownTags.filter((tag) => !mark.tags.includes(tag));

  const act = (run: () => void) => () => {
    props.onClose();
    run();
  };

  const toggleTag = (tag: string) =>
    props.onTags(id, mark.tags.includes(tag) ? mark.tags.filter((x) => x !== tag) : [...mark.tags, tag]);

  const item = (label: string, icon: React.ReactNode, run: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      className={"note-menu-item" + (danger ? " is-danger" : "")}
      onMouseDown={keepFocus}
      onClick={act(run)}
    >
      {icon}
      <span>{label}</span>
    </button>
  );

  return (
    <div
      ref={ref}
      className="note-menu"
      role="menu"
      aria-label={noteDisplayName(id)}
      style={{ left: pos.x, top: pos.y }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="note-menu-caption">{t.noteMenu.tags}</div>
      <div className="note-menu-tags">
        {[...mark.tags, ...others].map((tag) => {
          const on = mark.tags.includes(tag);
          return (
            <button
              key={tag}
              type="button"
              className={`tag-badge is-${tagColor(tag, tagColors)} ${on ? "is-on" : "is-off"}`}
              aria-pressed={on}
              onMouseDown={keepFocus}
              onClick={() => toggleTag(tag)}
            >
              {on ? "✓ " + tag : tag}
            </button>
          );
        })}
        <button type="button" className="tag-chip" onMouseDown={keepFocus} onClick={act(props.onNewTag)}>
          {t.noteMenu.newTag}
        </button>
      </div>
      <div className="note-menu-sep" />
      <div className="note-menu-buttons">
        {!inbox && (
          <>
            {item(props.pinned ? t.noteMenu.unpin : t.noteMenu.pin, <PinIcon />, () => props.onTogglePin(id))}
            {item(mark.archived ? t.noteMenu.fromArchive : t.noteMenu.toArchive, <ArchiveIcon />, () =>
              props.onArchive(id, !mark.archived),
            )}
            {item(t.noteMenu.delete, <TrashIcon />, () => props.onAskDelete(id), true)}
            <button
              type="button"
              className={"note-menu-more" + (moveOpen ? " is-open" : "")}
              aria-expanded={moveOpen}
              onMouseDown={keepFocus}
              onClick={() => setMoveOpen((open) => !open)}
            >
              <FolderIcon />
              <span>{t.noteMenu.moveTo}</span>
              <span>{moveOpen ? "⌄" : "›"}</span>
            </button>
            {moveOpen && (
              <div className="note-menu-groups">
                {[null, ...props.groups].map((g) => (
                  <button
                    key={g ?? ""}
                    type="button"
                    role="menuitem"
                    className="note-menu-item"
                    onMouseDown={keepFocus}
                    onClick={act(() => props.onMove(id, g))}
                  >
                    {(g === group ? "✓ " : "") + (g === null ? t.noteMenu.topLevel : g.split("/").join(" › "))}
                  </button>
                ))}
              </div>
            )}
            <div className="note-menu-sep" />
          </>
        )}
        {item(t.copyWithResults, <CopyIcon />, () => props.onCopy(id, "text"))}
        {item(t.copyForSpreadsheet, <TableIcon />, () => props.onCopy(id, "table"))}
      </div>
    </div>
  );
}
