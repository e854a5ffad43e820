import { useRef, useState, type ReactNode } from "react";
import { ContextMenu, type MenuItem } from "./ContextMenu";
import { calcFunctions, localizedFunctionName, texts, uiLanguage } from "./hostDeps";
import { keepFocusAndStop } from "./keepFocus";
import type { Point } from "./menuPlacement";
import { useUiLanguage } from "./useUiLanguage";

/** The functions menu opens this far below its button. */
export const FUNCTIONS_MENU_GAP = 4;

export type FunctionsMenuButtonProps = {
  className?: string;
  title?: string;
  label?: ReactNode;
  /** Gets the chosen function's name in the UI language. */
  onPick: (name: string) => void;
};

/** A button that opens the menu of calculator functions under itself. */
export function FunctionsMenuButton({ className, title, label = "Σ ▾", onPick }: FunctionsMenuButtonProps) {
  const [at, setAt] = useState<Point | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  // Drawn again when the language changes, so its label and entries follow at once.
  useUiLanguage();

  const items = (): MenuItem[] => {
    const lang = uiLanguage();
    return calcFunctions.map((f) => {
      const name = localizedFunctionName(f);
      return { label: `${name}(${f.args[lang]})`, hint: f.description[lang], run: () => onPick(name) };
    });
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className={className}
        title={title}
        aria-label={texts().editor.functions}
        aria-haspopup="menu"
        aria-expanded={at !== null}
        onMouseDown={keepFocusAndStop}
        onClick={() => {
          if (at) {
            setAt(null);
            return;
          }
          const rect = button.current!.getBoundingClientRect();
          setAt({ x: rect.left, y: rect.bottom + FUNCTIONS_MENU_GAP });
        }}
      >
        {label}
      </button>
      {at && <ContextMenu at={at} items={items()} onClose={() => setAt(null)} />}
    </>
  );
}
