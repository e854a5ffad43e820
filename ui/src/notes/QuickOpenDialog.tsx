import { useMemo, useState, type KeyboardEvent, type MouseEvent } from "react";
import { noteDisplayName } from "../model/settings/language";
import { useTexts } from "../kit/useUiLanguage";
import { parentPath, type NoteId } from "../model/notes/ids";
import { rankForQuickOpen } from "../model/notes/search";

/** Rows the dialog shows at most. */
export const QUICK_OPEN_ROWS = 12;

export interface QuickOpenDialogProps {
  /** Every note, in the store's order. */
  order: readonly NoteId[];
  onOpen: (id: NoteId) => void;
  onClose: () => void;
}

/** The "Go to note" dialog: a query line over the best-ranked notes. */
export function QuickOpenDialog({ order, onOpen, onClose }: QuickOpenDialogProps) {
  const t = useTexts();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const rows = useMemo(() => rankForQuickOpen(order, query).slice(0, QUICK_OPEN_ROWS), [order, query]);
  // The order can shrink under an open dialog (a refresh); keep the selection on a row.
  const current = rows.length === 0 ? -1 : Math.min(selected, rows.length - 1);

  const open = (id: NoteId) => {
    onClose();
    onOpen(id);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Escape") {
      onClose();
    } else if (e.key === "Enter") {
      onClose();
      if (current >= 0) onOpen(rows[current]);
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : -1;
      setSelected(rows.length === 0 ? 0 : (current + step + rows.length) % rows.length);
    }
  };

  const onBackdropDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) onClose();
  };

  return (
    <div className="quick-open-backdrop" onMouseDown={onBackdropDown}>
      <div className="quick-open" role="dialog" aria-label={t.actions.quickOpen}>
        <input
          autoFocus
          value={query}
          placeholder={t.quickOpen.placeholder}
          onChange={(e) => {
            setQuery(e.target.value);
            setSelected(0);
          }}
          onKeyDown={onKeyDown}
          onBlur={onClose}
        />
        <div className="note-list" role="listbox">
          {rows.length === 0 ? (
            <div className="note-item muted">{t.quickOpen.nothing}</div>
          ) : (
            rows.map((id, i) => {
              const group = parentPath(id);
              return (
                <div
                  key={id}
                  role="option"
                  aria-selected={i === current}
                  className={i === current ? "note-item is-on" : "note-item"}
                  onMouseEnter={() => setSelected(i)}
                  onMouseDown={(e) => {
                    e.preventDefault();
                    open(id);
                  }}
                >
                  <span className="note-icon">≡</span>
                  <span className="note-name">{noteDisplayName(id)}</span>
                  {group !== null && <span className="note-group">{group}</span>}
                </div>
              );
            })
          )}
        </div>
      </div>
    </div>
  );
}
