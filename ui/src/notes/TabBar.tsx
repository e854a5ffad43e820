import { useEffect, useRef, useState, type ReactNode, type MouseEvent as ReactMouseEvent } from "react";
import type { Actions } from "../model/actions";
import { noteDisplayName } from "../model/settings/language";
import { useTexts } from "../kit/useUiLanguage";
import { NotesListIcon, PlusIcon } from "../kit/icons";
import { ContextMenu, type MenuItem } from "../kit/ContextMenu";
import type { Point } from "../kit/menuPlacement";
import { DRAG_REGION } from "../kit/dragRegion";
import { INBOX_ID, baseName, parentPath, type NoteId } from "../model/notes/ids";
import { NameField } from "./NameField";
import { useReorder } from "./useReorder";

/** Gap between a button and the menu it opens below itself, in px. */
const MENU_GAP = 4;

export type CopyMode = "text" | "table";

/** What the tab bar does to the open notes. */
export interface TabOps {
  open: (id: NoteId) => void;
  startRename: (id: NoteId | null) => void;
  rename: (id: NoteId, name: string) => void;
  close: (id: NoteId) => void;
  copy: (id: NoteId, mode: CopyMode) => void;
  reorder: (id: NoteId, target: NoteId, after: boolean) => void;
}

/** The notes-list button at the bar's start, drawn while the list is hidden or on its own. */
export interface SidebarToggle {
  open: boolean;
  toggle: () => void;
}

export interface TabBarProps {
  tabs: readonly NoteId[];
  active: NoteId | null;
  renaming: NoteId | null;
  compact: boolean;
  ops: TabOps;
  /** New note, go to note and the key hints come from the window's actions. */
  actions: Actions;
  sidebar: SidebarToggle | null;
  /** Drawn at the bar's end: the window's own buttons. */
  tools?: ReactNode;
}

type OpenMenu = { at: Point; items: MenuItem[] };

function below(e: ReactMouseEvent<HTMLElement>): Point {
  const rect = e.currentTarget.getBoundingClientRect();
  return { x: rect.left, y: rect.bottom + MENU_GAP };
}

/** The open notes as tabs, or one switch button in a narrow window. */
export function TabBar(props: TabBarProps) {
  const { tabs, active, renaming, compact, ops, actions, sidebar } = props;
  const t = useTexts();
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const reorder = useReorder("x", (dragged, target, after) => ops.reorder(dragged, target, after));
  const activeRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    activeRef.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active, compact]);

  const copyItems = (id: NoteId): MenuItem[] => [
    { label: t.copyWithResults, run: () => ops.copy(id, "text") },
    { label: t.copyForSpreadsheet, run: () => ops.copy(id, "table") },
  ];

  const tabMenu = (e: ReactMouseEvent, id: NoteId) => {
    e.preventDefault();
    const items = copyItems(id);
    if (id !== INBOX_ID) items.push(null, { label: t.tabs.close, run: () => ops.close(id) });
    setMenu({ at: { x: e.clientX, y: e.clientY }, items });
  };

  const switchMenu = (e: ReactMouseEvent<HTMLElement>) => {
    const items: MenuItem[] = tabs.map((id) => ({
      label: noteDisplayName(id),
      icon: id === active ? "✓" : undefined,
      run: () => ops.open(id),
    }));
    items.push(null, { label: t.tabs.newNote, hint: actions.keys("newNote"), run: () => actions.run("newNote") });
    if (actions.enabled("quickOpen"))
      items.push({ label: t.actions.quickOpen, hint: actions.keys("quickOpen"), run: () => actions.run("quickOpen") });
    setMenu({ at: below(e), items });
  };

  const tab = (id: NoteId) => {
    const isActive = id === active;
    const inbox = id === INBOX_ID;
    if (renaming === id && !inbox) {
      return (
        <NameField
          key={id}
          className="tab tab-input"
          initial={baseName(id)}
          onDone={(name) => (name === null ? ops.startRename(null) : ops.rename(id, name))}
        />
      );
    }
    const cls = ["tab", isActive && "tab-active", reorder.classFor(id)].filter(Boolean).join(" ");
    return (
      <div
        key={id}
        ref={isActive ? activeRef : undefined}
        className={cls}
        role="tab"
        aria-selected={isActive}
        data-reorder-id={id}
        title={inbox ? t.inboxHint : t.tabs.hint(parentPath(id) ?? "")}
        onMouseDown={(e) => reorder.start(e, id)}
        onClick={() => ops.open(id)}
        onAuxClick={(e) => {
          if (e.button === 1 && !inbox) ops.close(id);
        }}
        onDoubleClick={() => {
          if (!inbox) ops.startRename(id);
        }}
        onContextMenu={(e) => tabMenu(e, id)}
      >
        <span className="tab-name">{noteDisplayName(id)}</span>
        {!inbox && (
          <button
            type="button"
            className="tab-close"
            title={t.tabs.closeHint + actions.hint("closeTab")}
            aria-label={t.tabs.close}
            onClick={(e) => {
              e.stopPropagation();
              ops.close(id);
            }}
          >
            ×
          </button>
        )}
      </div>
    );
  };

  return (
    <nav className={"tabs" + (compact ? " is-compact" : "")} {...DRAG_REGION}>
      {sidebar && (
        <button
          type="button"
          className={"tab-tool" + (sidebar.open ? " is-on" : "")}
          title={t.tabs.notesListHint + actions.hint("search")}
          aria-label={t.tabs.notesList}
          onClick={sidebar.toggle}
        >
          <NotesListIcon />
        </button>
      )}
      {compact ? (
        active !== null && (
          <button type="button" className="tab tab-active tab-switch" title={t.tabs.openTabs} onClick={switchMenu}>
            <span className="tab-name">{noteDisplayName(active)}</span>
            <span className="tab-caret">▾</span>
          </button>
        )
      ) : (
        <>
          <div
            className="tabs-scroll"
            role="tablist"
            onWheel={(e) => {
              if (Math.abs(e.deltaY) > Math.abs(e.deltaX)) e.currentTarget.scrollLeft += e.deltaY;
            }}
          >
            {tabs.map(tab)}
          </div>
          <button
            type="button"
            className="tab-new"
            title={t.tabs.newNote + actions.hint("newNote")}
            aria-label={t.tabs.newNote}
            onClick={() => actions.run("newNote")}
          >
            <PlusIcon size={16} />
          </button>
        </>
      )}
      {props.tools}
      {menu && <ContextMenu at={menu.at} items={menu.items} onClose={() => setMenu(null)} />}
    </nav>
  );
}
