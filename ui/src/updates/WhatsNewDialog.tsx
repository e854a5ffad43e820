import { useTexts } from "../kit/useUiLanguage";
import type { Release } from "./changelog";
import { inlinePieces } from "./inlineMarks";
import { Modal } from "./Modal";

export interface WhatsNewDialogProps {
  title: string;
  releases: readonly Release[];
  onClose: () => void;
}

/** One change-log item with its marks drawn as elements, never as HTML. */
function Item({ text }: { text: string }) {
  return (
    <li>
      {inlinePieces(text).map((piece, i) =>
        piece.kind === "bold" ? (
          <strong key={i}>{piece.text}</strong>
        ) : piece.kind === "code" ? (
          <code key={i}>{piece.text}</code>
        ) : (
          piece.text
        ),
      )}
    </li>
  );
}

/** The releases new since the last run, or the whole history. */
export function WhatsNewDialog({ title, releases, onClose }: WhatsNewDialogProps) {
  const t = useTexts();
  return (
    <Modal className="whats-new" label={title} onDismiss={onClose}>
      <h2>{title}</h2>
      <div className="whats-new-list">
        {releases.length === 0 ? (
          <p className="muted">{t.whatsNew.empty}</p>
        ) : (
          releases.map((release, r) => (
            <section key={`${release.version}-${r}`}>
              <h3>
                {t.whatsNew.version(release.version ?? "—")}
                {release.date !== null && <span className="muted"> · {release.date}</span>}
              </h3>
              {release.sections.map((section) => (
                <div key={section.title}>
                  <h4>{section.title}</h4>
                  <ul>
                    {section.items.map((item, i) => (
                      <Item key={i} text={item} />
                    ))}
                  </ul>
                </div>
              ))}
            </section>
          ))
        )}
      </div>
      <div className="modal-buttons">
        <button type="button" className="is-primary" onClick={onClose}>
          {t.whatsNew.done}
        </button>
      </div>
    </Modal>
  );
}
