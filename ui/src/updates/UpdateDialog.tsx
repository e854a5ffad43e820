import { useState } from "react";
import { reportError } from "../kit/errorReports";
import { useTexts } from "../kit/useUiLanguage";
import { Modal } from "./Modal";
import type { UpdateState } from "./updateChecks";

export interface UpdateDialogProps {
  state: UpdateState;
  onClose: () => void;
}

/** A found update with its notes and the install button, or the outcome of a manual check. */
export function UpdateDialog({ state, onClose }: UpdateDialogProps) {
  const t = useTexts();
  const [installing, setInstalling] = useState(false);
  const [installFailed, setInstallFailed] = useState(false);

  const heading =
    state.kind === "available"
      ? t.updates.available(state.update.version)
      : state.kind === "latest"
        ? t.updates.latest
        : t.updates.checkFailed;

  const install = async (update: Extract<UpdateState, { kind: "available" }>["update"]) => {
    setInstalling(true);
    setInstallFailed(false);
    try {
      // On success the app restarts into the new version and this page goes away.
      await update.install();
    } catch (error) {
      reportError(error);
      setInstallFailed(true);
    } finally {
      setInstalling(false);
    }
  };

  return (
    <Modal className="whats-new" label={heading} onDismiss={installing ? null : onClose}>
      <h2>{heading}</h2>
      {state.kind === "available" && (
        <>
          {state.current !== null && <p className="muted">{t.updates.current(state.current)}</p>}
          {state.update.notes !== "" && <div className="whats-new-list update-notes">{state.update.notes}</div>}
          {installFailed && <p className="muted">{t.updates.installFailed}</p>}
        </>
      )}
      {state.kind === "latest" && state.current !== null && (
        <p className="muted">{t.updates.latestHint(state.current)}</p>
      )}
      <div className="modal-buttons">
        {state.kind === "available" ? (
          <>
            <button type="button" disabled={installing} onClick={onClose}>
              {t.updates.later}
            </button>
            <button
              type="button"
              className="is-primary"
              disabled={installing}
              onClick={() => void install(state.update)}
            >
              {installing ? t.updates.installing : t.updates.install}
            </button>
          </>
        ) : (
          <button type="button" className="is-primary" onClick={onClose}>
            {t.updates.ok}
          </button>
        )}
      </div>
    </Modal>
  );
}
