import type { Actions } from "../model/actions";
import {
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type Ref,
  type MouseEvent as ReactMouseEvent,
  type UIEvent,
} from "react";
import { noteDisplayName } from "../model/settings/language";
import {
  loadCollapsedGroups,
  loadStoredNumber,
  saveCollapsedGroups,
  saveStoredValue,
  storageKeys,
} from "../model/settings/storedValues";
import { useTexts } from "../kit/useUiLanguage";
import {
  ArchiveIcon,
  ChevronRightIcon,
  FolderIcon,
  InboxIcon,
  MoreIcon,
  NoteIcon,
  PlusIcon,
  SearchIcon,
} from "../kit/icons";
import { ContextMenu, type MenuItem } from "../kit/ContextMenu";
import type { Point } from "../kit/menuPlacement";
import { useDragResize } from "../kit/useDragResize";
import { DRAG_REGION } from "../kit/dragRegion";
import { ConfirmPrompt } from "./ConfirmPrompt";
import { INBOX_ID, baseName, parentPath, type GroupPath, type NoteId } from "../model/notes/ids";
import {
  groupTree,
  noteValue,
  sectionsByDate,
  type DateSection,
  type GroupNode,
  type NoteValues,
  type SortMode,
} from "../model/notes/listing";
import { allTags, emptyMark, tagColor, type NoteMark, type TagColor, type TagColors } from "../model/notes/marks";
import { NameField } from "./NameField";
import { NoteMenu } from "./NoteMenu";
import { GROUP_DRAG_PREFIX } from "../model/notes/order";
import { SEARCH_HITS_PAGE, searchNotes } from "../model/notes/search";
import { SIDEBAR_DEFAULT_WIDTH, SIDEBAR_MIN_WIDTH, draggedSidebarWidth } from "./sidebarWidth";
import type { CopyMode } from "./TabBar";
import { TagEditor } from "./TagEditor";
import type { TrashEntry } from "../model/notes/trash";
import { TrashList } from "./TrashList";
import { useReorder } from "./useReorder";

const MENU_GAP = 4;
/** How near the end of the list (px) the next page of hits is drawn. */
const HITS_NEAR_END_PX = 600;
const sortModes: readonly SortMode[] = ["manual", "name", "modified"];

/** The notes the list shows, with their marks, pins and times. */
export interface SidebarNotes {
  library: NoteValues<string>;
  /** The store's order, sorted by the chosen mode. */
  order: readonly NoteId[];
  groups: readonly GroupPath[];
  marks: NoteValues<NoteMark>;
  tagColors: TagColors;
  pinned: ReadonlySet<NoteId>;
  modifiedAt: NoteValues<number>;
}

/** What the list does to notes and groups: the store's operations and the window's renaming. */
export interface SidebarOps {
  open: (id: NoteId, line?: number) => void;
  startRename: (id: NoteId | null) => void;
  rename: (id: NoteId, name: string) => void;
  remove: (id: NoteId) => void;
  drop: (dragged: string, target: string, after: boolean) => void;
  createNote: (group: GroupPath | null) => void;
  createGroup: (name: string, parent: GroupPath | null) => void;
  renameGroup: (path: GroupPath, name: string) => void;
  deleteGroup: (path: GroupPath) => void;
  copy: (id: NoteId, mode: CopyMode) => void;
  listTrash: () => Promise<TrashEntry[]>;
  restore: (entry: TrashEntry) => Promise<unknown> | void;
  togglePin: (id: NoteId) => void;
  setTags: (id: NoteId, tags: string[]) => void;
  setArchived: (id: NoteId, archived: boolean) => void;
  setTagColor: (tag: string, color: TagColor) => void;
  moveTo: (id: NoteId, group: GroupPath | null) => void;
}

export interface SidebarProps {
  ref?: Ref<HTMLInputElement>;
  notes: SidebarNotes;
  active: NoteId | null;
  renaming: NoteId | null;
  sort: SortMode;
  onSort: (mode: SortMode) => void;
  ops: SidebarOps;
  /** The key hints of the window's actions. */
  actions: Actions;
  footer?: ReactNode;
  windowBar?: ReactNode;
  lights: boolean;
}

type Popup = { id: NoteId; at: Point };
type NewGroup = { parent: GroupPath | null };

const groupDragId = (path: GroupPath) => GROUP_DRAG_PREFIX + path;

/** The notes library beside the editor: search, tags, pinned tiles, list, groups, archive and trash. */
export function Sidebar(props: SidebarProps) {
  const { ops } = props;
  const { order, marks, tagColors, pinned, library } = props.notes;
  const t = useTexts();
  const [query, setQuery] = useState("");
  const [chosenTag, setChosenTag] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [renamingGroup, setRenamingGroup] = useState<GroupPath | null>(null);
  const [newGroup, setNewGroup] = useState<NewGroup | null>(null);
  const [archiveOpen, setArchiveOpen] = useState(false);
  const [noteMenu, setNoteMenu] = useState<Popup | null>(null);
  const [tagEditor, setTagEditor] = useState<Popup | null>(null);
  const [menu, setMenu] = useState<{ at: Point; items: MenuItem[] } | null>(null);
  const [collapsed, setCollapsed] = useState(loadCollapsedGroups);
  const [width, setWidth] = useState(() =>
    loadStoredNumber(storageKeys.sidebarWidth, SIDEBAR_DEFAULT_WIDTH, SIDEBAR_MIN_WIDTH),
  );
  const dragStart = useRef(width);
  const dragged = useRef(width);
  const resize = useDragResize(
    (dx) => {
      dragged.current = draggedSidebarWidth(dragStart.current, dx, window.innerWidth);
      setWidth(dragged.current);
    },
    () => saveStoredValue(storageKeys.sidebarWidth, dragged.current),
  );
  const reorder = useReorder("y", ops.drop);

  const markOf = (id: NoteId) => noteValue(marks, id) ?? emptyMark;
  const visible = useMemo(() => order.filter((id) => !markOf(id).archived), [order, marks]);
  const archived = useMemo(() => order.filter((id) => id !== INBOX_ID && markOf(id).archived), [order, marks]);
  const visibleTags = useMemo(() => allTags(visible.map(markOf)), [visible, marks]);
  const knownTags = useMemo(() => allTags(marks), [marks]);
  const tag = chosenTag !== null && visibleTags.includes(chosenTag) ? chosenTag : null;
  const tiles = useMemo(
    () => [
      INBOX_ID,
      ...visible.filter((id) => id !== INBOX_ID && pinned.has(id) && noteValue(library, id) !== undefined),
    ],
    [visible, pinned, library],
  );
  const q = query.trim();
  const hits = useMemo(() => (q ? searchNotes(library, order, q) : []), [library, order, q]);
  // A short query can match thousands of notes: the list draws them a page at a
  // time, the next page when it is scrolled near its end.
  const [hitPages, setHitPages] = useState({ q: "", shown: SEARCH_HITS_PAGE });
  const hitsShown = hitPages.q === q ? hitPages.shown : SEARCH_HITS_PAGE;
  const showMoreHits = (e: UIEvent<HTMLElement>) => {
    const list = e.currentTarget;
    if (!q || hitsShown >= hits.length) return;
    if (list.scrollTop + list.clientHeight >= list.scrollHeight - HITS_NEAR_END_PX) {
      setHitPages({ q, shown: hitsShown + SEARCH_HITS_PAGE });
    }
  };

  const toggleFold = (path: GroupPath) => {
    const next = new Set(collapsed);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    setCollapsed(next);
    saveCollapsedGroups(next);
  };
  const unfold = (path: GroupPath) => {
    if (!collapsed.has(path)) return;
    toggleFold(path);
  };

  // The new note's name field shows in its group, so a folded group opens.
  const createNoteIn = (path: GroupPath) => {
    unfold(path);
    ops.createNote(path);
  };

  const openMoreMenu = (e: ReactMouseEvent<HTMLElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    const items: MenuItem[] = sortModes.map((mode) => ({
      label: `${t.sidebar.sort}: ${t.sidebar.sorts[mode]}`,
      icon: mode === props.sort ? "✓" : undefined,
      run: () => props.onSort(mode),
    }));
    items.push(null, { label: t.sidebar.newGroup, run: () => setNewGroup({ parent: null }) });
    setMenu({ at: { x: rect.left, y: rect.bottom + MENU_GAP }, items });
  };

  const moreButton = (
    <button
      type="button"
      className="icon-button"
      title={t.sidebar.more}
      aria-label={t.sidebar.more}
      onClick={openMoreMenu}
    >
      <MoreIcon />
    </button>
  );

  const noteRow = (id: NoteId, options: { tile?: boolean; found?: boolean } = {}) => {
    const inbox = id === INBOX_ID;
    const mark = markOf(id);
    if (!inbox && props.renaming === id) {
      return (
        <NameField
          key={id}
          initial={baseName(id)}
          onDone={(name) => (name === null ? ops.startRename(null) : ops.rename(id, name))}
        />
      );
    }
    if (!inbox && confirming === id) {
      return (
        <ConfirmPrompt
          key={id}
          question={t.sidebar.deleteNoteQuestion(noteDisplayName(id))}
          onConfirm={() => {
            setConfirming(null);
            ops.remove(id);
          }}
          onCancel={() => setConfirming(null)}
        />
      );
    }
    const cls = ["note-item", options.tile && "pinned-tile", id === props.active && "is-active", reorder.classFor(id)]
      .filter(Boolean)
      .join(" ");
    const group = options.found ? parentPath(id) : null;
    return (
      <div
        key={id}
        className={cls}
        role="button"
        tabIndex={0}
        data-reorder-id={id}
        title={inbox ? t.inboxHint : t.sidebar.noteHint}
        onMouseDown={(e) => reorder.start(e, id)}
        onClick={() => ops.open(id)}
        onDoubleClick={() => {
          if (!inbox) ops.startRename(id);
        }}
        onKeyDown={(e) => {
          if (e.target !== e.currentTarget) return;
          if (e.key === "Enter") ops.open(id);
          else if ((e.key === "Backspace" || e.key === "Delete") && !inbox) {
            e.preventDefault();
            setConfirming(id);
          }
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          setNoteMenu({ id, at: { x: e.clientX, y: e.clientY } });
        }}
      >
        <span className="note-icon">{inbox ? <InboxIcon /> : <NoteIcon />}</span>
        <span className="note-main">
          <span className="note-name">{noteDisplayName(id)}</span>
          {group !== null && <span className="note-group">{group}</span>}
          {options.found && mark.archived && <span className="note-group">{t.archive.mark}</span>}
        </span>
        {mark.tags.length > 0 && (
          <span className="note-tags">
            {mark.tags.map((x) => (
              <span key={x} className={`tag-badge is-${tagColor(x, tagColors)}`}>
                {x}
              </span>
            ))}
          </span>
        )}
        {!options.tile && pinned.has(id) && (
          <span className="note-pin" title={t.sidebar.pinned}>
            📌
          </span>
        )}
      </div>
    );
  };

  const newGroupField = (parent: GroupPath | null) =>
    newGroup !== null && newGroup.parent === parent ? (
      <NameField
        key={"new-group:" + (parent ?? "")}
        className="name-field group-name"
        initial={t.newGroupName}
        onDone={(name) => {
          setNewGroup(null);
          if (name !== null) ops.createGroup(name, parent);
        }}
      />
    ) : null;

  const groupMenu = (e: ReactMouseEvent, node: GroupNode) => {
    e.preventDefault();
    setMenu({
      at: { x: e.clientX, y: e.clientY },
      items: [
        { label: t.sidebar.newNoteInGroup, run: () => createNoteIn(node.path) },
        {
          label: t.sidebar.newSubgroup,
          run: () => {
            unfold(node.path);
            setNewGroup({ parent: node.path });
          },
        },
        { label: t.sidebar.renameGroup, run: () => setRenamingGroup(node.path) },
        { label: t.sidebar.deleteGroup, danger: true, run: () => setConfirming(groupDragId(node.path)) },
      ],
    });
  };

  const groupView = (node: GroupNode): ReactNode => {
    const dragId = groupDragId(node.path);
    const open = !collapsed.has(node.path);
    let head: ReactNode;
    if (renamingGroup === node.path) {
      head = (
        <NameField
          className="name-field group-name"
          initial={node.name}
          onDone={(name) => {
            setRenamingGroup(null);
            if (name !== null) ops.renameGroup(node.path, name);
          }}
        />
      );
    } else if (confirming === dragId) {
      head = (
        <ConfirmPrompt
          question={t.sidebar.deleteGroupQuestion(node.name, node.total, node.groups.length > 0)}
          onConfirm={() => {
            setConfirming(null);
            ops.deleteGroup(node.path);
          }}
          onCancel={() => setConfirming(null)}
        />
      );
    } else {
      head = (
        <div
          className={["group-head", reorder.classFor(dragId)].filter(Boolean).join(" ")}
          role="button"
          tabIndex={0}
          aria-expanded={open}
          data-reorder-id={dragId}
          title={t.sidebar.groupHint}
          onMouseDown={(e) => reorder.start(e, dragId)}
          onClick={() => toggleFold(node.path)}
          onDoubleClick={() => setRenamingGroup(node.path)}
          onKeyDown={(e) => {
            if (e.target === e.currentTarget && e.key === "Enter") toggleFold(node.path);
          }}
          onContextMenu={(e) => groupMenu(e, node)}
        >
          <span className={"group-chevron" + (open ? " is-open" : "")}>
            <ChevronRightIcon />
          </span>
          <FolderIcon />
          <span className="note-name">{node.name}</span>
          <span className="group-count">{node.total}</span>
          <button
            type="button"
            title={t.sidebar.newNoteInGroup}
            aria-label={t.sidebar.newNoteInGroup}
            onClick={(e) => {
              e.stopPropagation();
              createNoteIn(node.path);
            }}
          >
            <PlusIcon size={14} />
          </button>
        </div>
      );
    }
    const field = newGroupField(node.path);
    return (
      <div key={node.path} className="group">
        {head}
        {open && (
          <div className="group-notes">
            {node.notes.map((id) => noteRow(id))}
            {field}
            {node.groups.map(groupView)}
            {node.notes.length === 0 && node.groups.length === 0 && field === null && (
              <div className="group-empty">{t.sidebar.emptyGroup}</div>
            )}
          </div>
        )}
      </div>
    );
  };

  const sectionCaption: Record<DateSection, string> = {
    today: t.phone.today,
    yesterday: t.phone.yesterday,
    week: t.phone.sectionWeek,
    earlier: t.phone.sectionEarlier,
  };

  const plainList = () => {
    const tileSet = new Set(tiles);
    const listed = visible.filter((id) => !tileSet.has(id));
    const tree = groupTree(listed, props.notes.groups);
    const topLevel = tree.notes;
    const showGroups = tree.groups.length > 0 || newGroup?.parent === null;
    return (
      <>
        <div className="pinned-tiles-row">
          <div className="pinned-tiles">{tiles.map((id) => noteRow(id, { tile: true }))}</div>
        </div>
        {props.sort === "modified"
          ? sectionsByDate(topLevel, props.notes.modifiedAt, Date.now()).map((s) => (
              <div key={s.section} className="list-section">
                <div className="list-caption">{sectionCaption[s.section]}</div>
                {s.ids.map((id) => noteRow(id))}
              </div>
            ))
          : topLevel.map((id) => noteRow(id))}
        {showGroups && (
          <>
            <div className="list-caption">{t.sidebar.groups}</div>
            {newGroupField(null)}
            {tree.groups.map(groupView)}
          </>
        )}
      </>
    );
  };

  const list = () => {
    if (q) {
      if (hits.length === 0) return <div className="note-empty">{t.sidebar.nothingFound}</div>;
      return hits.slice(0, hitsShown).map((hit) => (
        <div key={hit.id} className="search-hit">
          {noteRow(hit.id, { found: true })}
          {hit.lines.map((l) => (
            <button key={l.line} type="button" className="note-hit" onClick={() => ops.open(hit.id, l.line)}>
              {l.text}
            </button>
          ))}
        </div>
      ));
    }
    if (tag !== null) return visible.filter((id) => markOf(id).tags.includes(tag)).map((id) => noteRow(id));
    return plainList();
  };

  const popupMark = (id: NoteId) => markOf(id);

  return (
    <aside className="sidebar" style={{ width }}>
      {props.lights && (
        <div className="sidebar-titlebar" {...DRAG_REGION}>
          {moreButton}
          {props.windowBar}
        </div>
      )}
      <div
        className="sidebar-resize"
        title={t.dragToResize}
        onMouseDown={(e) => {
          dragStart.current = width;
          dragged.current = width;
          resize(e);
        }}
      />
      <div className="sidebar-top">
        <div className="sidebar-search-row">
          <label className="search-box">
            <SearchIcon />
            <input
              ref={props.ref}
              className="search"
              type="search"
              placeholder={t.sidebar.search}
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") {
                  e.preventDefault();
                  setQuery("");
                } else if (e.key === "Enter" && hits.length > 0) {
                  e.preventDefault();
                  const first = hits[0];
                  ops.open(first.id, first.lines[0]?.line);
                }
              }}
            />
          </label>
        </div>
        {/* The search field has its row to itself, so its hint fits in either language. */}
        {(!q || !props.lights) && (
          <div className="sidebar-actions">
            {!q && (
              <button type="button" className="sidebar-new-top" onClick={() => ops.createNote(null)}>
                <PlusIcon size={16} />
                <span>{t.tabs.newNote}</span>
                {props.actions.keys("newNote") && <kbd>{props.actions.keys("newNote")}</kbd>}
              </button>
            )}
            {!props.lights && moreButton}
            {!props.lights && props.windowBar}
          </div>
        )}
        {!q && visibleTags.length > 0 && (
          <div className="tag-filter" role="toolbar" aria-label={t.tags.filter}>
            <button
              type="button"
              className={"tag-chip" + (tag === null ? " is-on" : "")}
              onClick={() => setChosenTag(null)}
            >
              {t.tags.all}
            </button>
            {visibleTags.map((x) => (
              <button
                key={x}
                type="button"
                className={`tag-badge is-${tagColor(x, tagColors)}` + (x === tag ? " is-chosen" : "")}
                aria-pressed={x === tag}
                onClick={() => setChosenTag(x === tag ? null : x)}
              >
                {x}
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="note-list" onScroll={showMoreHits}>
        {list()}
      </div>
      {!q && archived.length > 0 && (
        <div className="archive">
          <button
            type="button"
            className={"trash-head" + (archiveOpen ? " is-open" : "")}
            title={t.archive.hint}
            aria-expanded={archiveOpen}
            onClick={() => setArchiveOpen(!archiveOpen)}
          >
            <ArchiveIcon />
            <span>{t.archive.title}</span>
            <span className="group-count">{archived.length}</span>
          </button>
          {archiveOpen && <div className="note-list archive-list">{archived.map((id) => noteRow(id))}</div>}
        </div>
      )}
      <div className="sidebar-foot">
        {props.footer}
        <TrashList compact listTrash={ops.listTrash} onRestore={ops.restore} />
      </div>
      {menu && <ContextMenu at={menu.at} items={menu.items} onClose={() => setMenu(null)} />}
      {noteMenu && (
        <NoteMenu
          id={noteMenu.id}
          at={noteMenu.at}
          mark={popupMark(noteMenu.id)}
          knownTags={knownTags}
          tagColors={tagColors}
          pinned={pinned.has(noteMenu.id)}
          groups={props.notes.groups}
          onClose={() => setNoteMenu(null)}
          onTags={ops.setTags}
          onNewTag={() => setTagEditor(noteMenu)}
          onTogglePin={ops.togglePin}
          onArchive={ops.setArchived}
          onAskDelete={setConfirming}
          onMove={ops.moveTo}
          onCopy={ops.copy}
        />
      )}
      {tagEditor && (
        <TagEditor
          id={tagEditor.id}
          at={tagEditor.at}
          mark={popupMark(tagEditor.id)}
          knownTags={knownTags}
          tagColors={tagColors}
          onTags={ops.setTags}
          onTagColor={ops.setTagColor}
          onClose={() => setTagEditor(null)}
        />
      )}
    </aside>
  );
}
