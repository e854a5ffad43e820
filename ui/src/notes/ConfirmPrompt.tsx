import { useEffect, useRef } from "react";
import { useTexts } from "../kit/useUiLanguage";

export interface ConfirmPromptProps {
  question: string;
  onConfirm: () => void;
  onCancel: () => void;
}

/** A question in place of a row, with a dangerous confirm button; cancel takes the focus. */
export function ConfirmPrompt({ question, onConfirm, onCancel }: ConfirmPromptProps) {
  const t = useTexts();
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  return (
    <div
      className="confirm"
      role="alertdialog"
      aria-label={question}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Escape") onCancel();
      }}
    >
      <span>{question}</span>
      <div className="row-actions">
        <button type="button" className="is-danger" onClick={onConfirm}>
          {t.delete}
        </button>
        <button type="button" ref={cancel} onClick={onCancel}>
          {t.cancel}
        </button>
      </div>
    </div>
  );
}
