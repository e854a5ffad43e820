import { useEffect, useRef, useState } from "react";
import { useTexts } from "../kit/useUiLanguage";
import { currentPlatform } from "../platform";
import { outcomeText, removalList, runUninstall, type UninstallState } from "./uninstall";

/**
 * Asks before the app removes itself, then says what happened and what is left to do by hand.
 * The result cannot be dismissed: its only way out is Quit, which finishes the uninstall.
 */
export function UninstallDialog({ onClose }: { onClose: () => void }) {
  const [state, setState] = useState<UninstallState>({ kind: "ask" });
  const [keepData, setKeepData] = useState(false);
  if (state.kind === "done") return <UninstallDone state={state} />;

  const closable = state.kind !== "working";
  const confirm = async () => {
    setState({ kind: "working" });
    setState(await runUninstall(keepData));
  };
  return <UninstallAsk state={state} keepData={keepData} onKeepData={setKeepData} onConfirm={confirm} onClose={closable ? onClose : null} />;
}

function UninstallAsk(props: {
  state: Exclude<UninstallState, { kind: "done" }>;
  keepData: boolean;
  onKeepData: (keep: boolean) => void;
  onConfirm: () => void;
  onClose: (() => void) | null;
}) {
  const texts = useTexts();
  const t = texts.uninstall;
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  const { state, onClose } = props;
  const working = state.kind === "working";
  // Nothing on Linux needs a permission reset, so that line would promise what does not happen.
  const lines = removalList(props.keepData).filter((line) => line !== "permissions" || currentPlatform().os === "mac");
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose?.();
      }}
    >
      <div
        className="modal"
        role="alertdialog"
        aria-modal="true"
        aria-label={t.title}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.stopPropagation();
          onClose?.();
        }}
      >
        <h2>{t.title}</h2>
        <p>{t.removes}</p>
        <ul className="uninstall-list">
          {lines.map((line) => (
            <li key={line}>{t[line]}</li>
          ))}
        </ul>
        <p className="uninstall-notes">{t.notesStay}</p>
        <label className="uninstall-keep">
          <input
            type="checkbox"
            checked={props.keepData}
            disabled={working}
            onChange={(e) => props.onKeepData(e.target.checked)}
          />
          {t.keepData}
          <small>{t.keepDataHint}</small>
        </label>
        {state.kind === "failed" && <p className="muted">{t.failed}</p>}
        {state.kind === "notInstalled" && <p className="muted">{t.notInstalled}</p>}
        <div className="modal-buttons">
          <button type="button" ref={cancel} disabled={!onClose} onClick={() => onClose?.()}>
            {texts.cancel}
          </button>
          <button
            type="button"
            className="is-danger"
            disabled={working || state.kind === "notInstalled"}
            onClick={props.onConfirm}
          >
            {working ? t.working : t.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}

function UninstallDone({ state }: { state: Extract<UninstallState, { kind: "done" }> }) {
  const t = useTexts().uninstall;
  const quit = useRef<HTMLButtonElement>(null);
  useEffect(() => quit.current?.focus(), []);
  const line = outcomeText(state.outcome, t);
  const { notRemoved } = state.outcome;
  return (
    <div className="modal-backdrop">
      <div className="modal" role="alertdialog" aria-modal="true" aria-label={t.done}>
        <h2>{t.done}</h2>
        <p className="muted">{t.notesStay}</p>
        {line && <p>{line}</p>}
        {notRemoved.length > 0 && (
          <>
            <p className="muted">{t.notRemoved}</p>
            <ul className="uninstall-list">
              {notRemoved.map((path) => (
                <li key={path}>
                  <code>{path}</code>
                </li>
              ))}
            </ul>
          </>
        )}
        <div className="modal-buttons">
          <button
            type="button"
            ref={quit}
            className="is-primary"
            onClick={() => void currentPlatform().finishUninstall().catch(() => undefined)}
          >
            {t.quit}
          </button>
        </div>
      </div>
    </div>
  );
}
