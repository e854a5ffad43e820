import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { clampMenuPosition, type Point } from "./menuPlacement";
import { keepFocus } from "./keepFocus";
import { useDismiss } from "./useDismiss";

/** One entry of a menu; null draws a separator. */
export type MenuItem = {
  label: string;
  icon?: ReactNode;
  /** Shown at the right end in a key cap: a shortcut or a description. */
  hint?: string;
  danger?: boolean;
  disabled?: boolean;
  run: () => void;
} | null;

export type ContextMenuProps = {
  /** Where the menu asks to open, in window pixels. */
  at: Point;
  items: readonly MenuItem[];
  onClose: () => void;
};

/** A menu at a point of the window, moved in to stay whole 8 px inside it. */
export function ContextMenu({ at, items, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<Point>(at);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    const next = clampMenuPosition(
      at,
      { width: rect.width, height: rect.height },
      { width: window.innerWidth, height: window.innerHeight },
    );
    setPos((prev) => (prev.x === next.x && prev.y === next.y ? prev : next));
  }, [at.x, at.y]);

  useDismiss(ref, true, onClose);

  return (
    <div
      ref={ref}
      className="menu"
      role="menu"
      style={{ left: pos.x, top: pos.y }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item, i) =>
        item === null ? (
          <div key={i} className="menu-separator" role="separator" />
        ) : (
          <button
            key={i}
            type="button"
            role="menuitem"
            className={item.danger ? "is-danger" : undefined}
            disabled={item.disabled}
            onMouseDown={keepFocus}
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            {item.icon !== undefined && <span className="menu-icon">{item.icon}</span>}
            <span>{item.label}</span>
            {item.hint !== undefined && <kbd>{item.hint}</kbd>}
          </button>
        ),
      )}
    </div>
  );
}
