import { useRef, useState, type CSSProperties } from "react";
import { ChevronDownIcon, TextColorIcon } from "../../kit/icons";
import { keepFocus, keepFocusAndStop } from "../../kit/keepFocus";
import { useDismiss } from "../../kit/useDismiss";
import { useTexts } from "../../kit/useUiLanguage";
import { textColors, type TextColorName } from "../markdownDialect";

const PALETTE_GAP = 4;

export type TextColorButtonProps = {
  /** The colour the apply button gives; null removes the colour. */
  last: TextColorName | null;
  onPick: (color: TextColorName | null) => void;
};

const colorVar = (color: TextColorName) => `var(--c-${color})`;

/** Applies the remembered text colour, or picks another from the palette. */
export function TextColorButton({ last, onPick }: TextColorButtonProps) {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  const more = useRef<HTMLButtonElement>(null);
  const palette = useRef<HTMLDivElement>(null);
  useDismiss(palette, at !== null, () => setAt(null));
  const t = useTexts().editor;
  const name = (color: TextColorName | null) => (color ? t.colors[color] : t.defaultColor);

  return (
    <>
      <button
        type="button"
        className="fmt-color"
        title={`${t.textColor}: ${name(last)}`}
        aria-label={`${t.textColor}: ${name(last)}`}
        onMouseDown={keepFocus}
        onClick={() => onPick(last)}
      >
        <TextColorIcon color={last ? colorVar(last) : "currentColor"} />
      </button>
      <button
        ref={more}
        type="button"
        className="fmt-color-more"
        title={t.textColor}
        aria-label={t.textColor}
        aria-haspopup="menu"
        onMouseDown={keepFocusAndStop}
        onClick={() => {
          if (at) return setAt(null);
          const rect = more.current!.getBoundingClientRect();
          setAt({ left: rect.left, top: rect.bottom + PALETTE_GAP });
        }}
      >
        <ChevronDownIcon />
      </button>
      {at && (
        <div ref={palette} className="color-palette" role="menu" style={{ left: at.left, top: at.top }}>
          {[null, ...textColors].map((color) => (
            <button
              key={color ?? "none"}
              type="button"
              role="menuitem"
              title={name(color)}
              aria-label={name(color)}
              style={color ? ({ "--swatch": colorVar(color) } as CSSProperties) : undefined}
              onMouseDown={keepFocus}
              onClick={() => {
                setAt(null);
                onPick(color);
              }}
            >
              A
            </button>
          ))}
        </div>
      )}
    </>
  );
}
