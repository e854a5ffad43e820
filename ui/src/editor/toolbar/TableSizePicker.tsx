import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { keepFocus, keepFocusAndStop } from "../../kit/keepFocus";
import { useDismiss } from "../../kit/useDismiss";
import { useTexts } from "../../kit/useUiLanguage";
import { clampTableSize, defaultTableSize, tableLimits, type TableSize } from "../../tables";

/** The grid offers sizes up to this many columns and rows; bigger ones are typed. */
const GRID = 8;
const PICKER_GAP = 4;
const EDGE = 8;

export type TableSizePickerProps = {
  title: string;
  label: ReactNode;
  onPick: (size: TableSize) => void;
};

/** A button that opens a grid of table sizes and fields for a typed size. */
export function TableSizePicker({ title, label, onPick }: TableSizePickerProps) {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  const [hovered, setHovered] = useState<TableSize | null>(null);
  const [typed, setTyped] = useState<TableSize>(defaultTableSize);
  const button = useRef<HTMLButtonElement>(null);
  const picker = useRef<HTMLDivElement>(null);
  useDismiss(picker, at !== null, () => setAt(null));

  // Kept inside the window once its width is known.
  useLayoutEffect(() => {
    const el = picker.current;
    if (!el || !at) return;
    const left = Math.max(EDGE, Math.min(at.left, window.innerWidth - el.offsetWidth - EDGE));
    if (left !== at.left) setAt({ ...at, left });
  }, [at]);

  const pick = (size: TableSize) => {
    setAt(null);
    onPick(clampTableSize(size));
  };
  const t = useTexts().editor.tableSize;
  const shown = hovered ?? typed;

  return (
    <>
      <button
        ref={button}
        type="button"
        title={title}
        aria-label={title}
        aria-haspopup="dialog"
        aria-expanded={at !== null}
        onMouseDown={keepFocusAndStop}
        onClick={() => {
          if (at) return setAt(null);
          setHovered(null);
          const rect = button.current!.getBoundingClientRect();
          setAt({ left: rect.left, top: rect.bottom + PICKER_GAP });
        }}
      >
        {label}
      </button>
      {at && (
        <div
          ref={picker}
          className="table-size-picker"
          role="dialog"
          aria-label={title}
          style={{ left: at.left, top: at.top }}
        >
          <div className="size-grid" onMouseLeave={() => setHovered(null)}>
            {Array.from({ length: GRID * GRID }, (_, i) => {
              const size = { cols: (i % GRID) + 1, rows: Math.floor(i / GRID) + 1 };
              const on = hovered !== null && size.rows <= hovered.rows && size.cols <= hovered.cols;
              return (
                <button
                  key={i}
                  type="button"
                  className={on ? "is-on" : undefined}
                  aria-label={t.size(size.cols, size.rows)}
                  onMouseEnter={() => setHovered(size)}
                  onFocus={() => setHovered(size)}
                  onMouseDown={keepFocus}
                  onClick={() => pick(size)}
                />
              );
            })}
          </div>
          <div className="size-label">{t.size(shown.cols, shown.rows)}</div>
          <form
            className="size-fields"
            // Out-of-range sizes are clamped, not refused.
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              pick(typed);
            }}
          >
            <label>
              {t.cols}
              <input
                type="number"
                min={1}
                max={tableLimits.cols}
                value={Number.isFinite(typed.cols) ? typed.cols : ""}
                onChange={(e) => setTyped({ ...typed, cols: e.target.valueAsNumber })}
              />
            </label>
            <label>
              {t.rows}
              <input
                type="number"
                min={1}
                max={tableLimits.rows}
                value={Number.isFinite(typed.rows) ? typed.rows : ""}
                onChange={(e) => setTyped({ ...typed, rows: e.target.valueAsNumber })}
              />
            </label>
            <button type="submit">{t.insert}</button>
          </form>
        </div>
      )}
    </>
  );
}
