import { useRef, useState, type ReactNode } from "react";
import { keepFocusAndStop } from "../../kit/keepFocus";
import { useDismiss } from "../../kit/useDismiss";

/** The menu keeps this far from the window's left edge, and this much room to its right. */
const MENU_EDGE = 12;
const MENU_ROOM = 340;
const MENU_GAP = 6;

export type FormatMenuButtonProps = {
  title: string;
  label: ReactNode;
  /** Shown pressed: one of the menu's formats is active. */
  lit: boolean;
  children: ReactNode;
};

/** A toolbar button that opens a menu of format buttons under itself; running one leaves the menu open. */
export function FormatMenuButton({ title, label, lit, children }: FormatMenuButtonProps) {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useDismiss(menu, at !== null, () => setAt(null));

  return (
    <>
      <button
        ref={button}
        type="button"
        className={at || lit ? "is-on" : undefined}
        title={title}
        aria-label={title}
        aria-haspopup="true"
        aria-expanded={at !== null}
        onMouseDown={keepFocusAndStop}
        onClick={() => {
          if (at) return setAt(null);
          const rect = button.current!.getBoundingClientRect();
          setAt({
            left: Math.max(MENU_EDGE, Math.min(rect.left, window.innerWidth - MENU_ROOM)),
            top: rect.bottom + MENU_GAP,
          });
        }}
      >
        {label}
      </button>
      {at && (
        <div ref={menu} className="format-menu" style={{ left: at.left, top: at.top }}>
          {children}
        </div>
      )}
    </>
  );
}
