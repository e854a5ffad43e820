import { useRef, useState } from "react";
import { useUiLanguage, useTexts } from "../kit/useUiLanguage";
import { FolderIcon, TrashIcon } from "../kit/icons";
import { useDismiss } from "../kit/useDismiss";
import { sortTrash, type TrashEntry } from "../model/notes/trash";

export interface TrashListProps {
  listTrash: () => Promise<TrashEntry[]>;
  onRestore: (entry: TrashEntry) => Promise<unknown> | void;
  /** The sidebar's small form: an icon that opens a pop-up list. */
  compact?: boolean;
}

/** The local date and time of a deletion: day, short month, hour and minute. */
export function trashTime(deleted: number, language: string): string {
  return new Date(deleted).toLocaleString(language, {
    day: "numeric",
    month: "short",
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** The notes trash: deleted notes and groups, newest first, each with a restore button. */
export function TrashList({ listTrash, onRestore, compact = false }: TrashListProps) {
  const t = useTexts();
  const language = useUiLanguage();
  const ref = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [entries, setEntries] = useState<TrashEntry[] | null>(null);
  useDismiss(ref, compact && open, () => setOpen(false));

  const load = () =>
    listTrash().then(
      (list) => setEntries(sortTrash(list)),
      () => setEntries([]),
    );

  const toggle = () => {
    if (!open) void load();
    setOpen(!open);
  };

  const restore = async (entry: TrashEntry) => {
    try {
      await onRestore(entry);
    } finally {
      void load();
    }
  };

  return (
    <div ref={ref} className={"trash" + (compact ? " is-compact" : "")}>
      <button
        type="button"
        className={"trash-head" + (open ? " is-open" : "")}
        title={t.sidebar.trash}
        aria-label={t.sidebar.trash}
        aria-expanded={open}
        onClick={toggle}
      >
        <TrashIcon />
        {!compact && <span>{t.sidebar.trash}</span>}
        {!compact && entries !== null && <span className="group-count">{entries.length}</span>}
      </button>
      {open && (
        <div className="trash-list">
          {entries !== null && entries.length === 0 && <div className="note-empty">{t.sidebar.trashEmpty}</div>}
          {entries?.map((entry) => (
            <div key={entry.key} className="trash-entry">
              <span className="note-icon">{entry.kind === "group" ? <FolderIcon /> : "≡"}</span>
              <span className="note-name">{entry.name}</span>
              <span className="trash-when">{trashTime(entry.deleted, language)}</span>
              <button
                type="button"
                className="trash-restore"
                title={t.sidebar.restoreHint}
                onClick={() => void restore(entry)}
              >
                {t.sidebar.restore}
              </button>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
