import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { noteDisplayName } from "../model/settings/language";
import { bindingDisplay, bindingHint, type ShortcutBindings } from "../model/settings/shortcuts";
import { useTexts } from "../kit/useUiLanguage";
import { NotesListIcon, PlusIcon } from "../kit/icons";
import { ContextMenu, type MenuItem } from "../kit/ContextMenu";
import type { Point } from "../kit/menuPlacement";
import { DRAG_REGION } from "../kit/dragRegion";
import { WindowTools } from "../kit/WindowTools";
import { INBOX_ID, baseName, parentPath, type NoteId } from "../model/notes/ids";
import { NameField } from "./NameField";
import { useReorder } from "./useReorder";

/** The fixed close-tab key, shown in the close button's tooltip. */
const CLOSE_TAB_BINDING = "Mod+KeyW";
/** Gap between a button and the menu it opens below itself, in px. */
const MENU_GAP = 4;

export type CopyMode = "text" | "table";

export interface TabBarProps {
  tabs: readonly NoteId[];
  active: NoteId | null;
  renaming: NoteId | null;
  shortcuts: ShortcutBindings;
  compact: boolean;
  sidebarToggle: boolean;
  sidebarOpen: boolean;
  showTools: boolean;
  pinned: boolean;
  onOpen: (id: NoteId) => void;
  onStartRename: (id: NoteId | null) => void;
  onRename: (id: NoteId, name: string) => void;
  onClose: (id: NoteId) => void;
  onCreate: () => void;
  onQuickOpen?: () => void;
  onCopy: (id: NoteId, mode: CopyMode) => void;
  onReorder: (id: NoteId, target: NoteId, after: boolean) => void;
  onToggleSidebar: () => void;
  onTogglePin: () => void;
  onOpenSettings: () => void;
}

type OpenMenu = { at: Point; items: MenuItem[] };

function below(e: ReactMouseEvent<HTMLElement>): Point {
  const rect = e.currentTarget.getBoundingClientRect();
  return { x: rect.left, y: rect.bottom + MENU_GAP };
}

/** The open notes as tabs, or one switch button in a narrow window. */
export function TabBar(props: TabBarProps) {
  const { tabs, active, renaming, shortcuts, compact } = props;
  const t = useTexts();
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const reorder = useReorder("x", (dragged, target, after) => props.onReorder(dragged, target, after));
  const activeRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    activeRef.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active, compact]);

  const copyItems = (id: NoteId): MenuItem[] => [
    { label: t.copyWithResults, run: () => props.onCopy(id, "text") },
    { label: t.copyForSpreadsheet, run: () => props.onCopy(id, "table") },
  ];

  const tabMenu = (e: ReactMouseEvent, id: NoteId) => {
    e.preventDefault();
    const items = copyItems(id);
    if (id !== INBOX_ID) items.push(null, { label: t.tabs.close, run: () => props.onClose(id) });
    setMenu({ at: { x: e.clientX, y: e.clientY }, items });
  };

  const switchMenu = (e: ReactMouseEvent<HTMLElement>) => {
    const items: MenuItem[] = tabs.map((id) => ({
      label: noteDisplayName(id),
      icon: id === active ? "✓" : undefined,
      run: () => props.onOpen(id),
    }));
    items.push(null, { label: t.tabs.newNote, hint: bindingDisplay(shortcuts.newNote), run: props.onCreate });
    const quickOpen = props.onQuickOpen;
    if (quickOpen)
      items.push({ label: t.actions.quickOpen, hint: bindingDisplay(shortcuts.quickOpen), run: quickOpen });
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
          onDone={(name) => (name === null ? props.onStartRename(null) : props.onRename(id, name))}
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
        onClick={() => props.onOpen(id)}
        onAuxClick={(e) => {
          if (e.button === 1 && !inbox) props.onClose(id);
        }}
        onDoubleClick={() => {
          if (!inbox) props.onStartRename(id);
        }}
        onContextMenu={(e) => tabMenu(e, id)}
      >
        <span className="tab-name">{noteDisplayName(id)}</span>
        {!inbox && (
          <button
            type="button"
            className="tab-close"
            title={t.tabs.closeHint + bindingHint(CLOSE_TAB_BINDING)}
            aria-label={t.tabs.close}
            onClick={(e) => {
              e.stopPropagation();
              props.onClose(id);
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
      {props.sidebarToggle && (
        <button
          type="button"
          className={"tab-tool" + (props.sidebarOpen ? " is-on" : "")}
          title={t.tabs.notesListHint + bindingHint(shortcuts.search)}
          aria-label={t.tabs.notesList}
          onClick={props.onToggleSidebar}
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
            title={t.tabs.newNote + bindingHint(shortcuts.newNote)}
            aria-label={t.tabs.newNote}
            onClick={props.onCreate}
          >
            <PlusIcon size={16} />
          </button>
        </>
      )}
      {props.showTools && (
        <WindowTools
          shortcuts={shortcuts}
          pinned={props.pinned}
          onTogglePin={props.onTogglePin}
          onOpenSettings={props.onOpenSettings}
          settingsOpen={false}
        />
      )}
      {menu && <ContextMenu at={menu.at} items={menu.items} onClose={() => setMenu(null)} />}
    </nav>
  );
}
