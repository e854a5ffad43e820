import { useEffect, useRef } from "react";
import { useTexts } from "../kit/useUiLanguage";

/**
 * The first-run question about error reports. It must be answered: Escape and a
 * press beside it do nothing.
 */
export function ReportsConsentDialog({ onAnswer }: { onAnswer: (send: boolean) => void }) {
  const t = useTexts().reports;
  const allow = useRef<HTMLButtonElement>(null);
  useEffect(() => allow.current?.focus(), []);
  return (
    <div className="modal-backdrop">
      <div className="modal" role="alertdialog" aria-modal="true" aria-labelledby="reports-question">
        <h2 id="reports-question">{t.question}</h2>
        <p>{t.explanation}</p>
        <p className="muted">{t.changeLater}</p>
        <div className="modal-buttons">
          <button type="button" onClick={() => onAnswer(false)}>
            {t.notNow}
          </button>
          <button type="button" ref={allow} className="is-primary" onClick={() => onAnswer(true)}>
            {t.allow}
          </button>
        </div>
      </div>
    </div>
  );
}
