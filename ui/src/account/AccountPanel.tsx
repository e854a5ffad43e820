import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useTexts } from "../kit/useUiLanguage";
import { currentPlatform } from "../platform/platform";
import type { Platform } from "../platform/platformTypes";
import { isAccountError } from "./accountError";
import { accountErrorText, syncStatusText } from "./accountTexts";
import type { CloudController } from "./cloudController";
import { useCloudState } from "./useCloudState";

/** What the panel does with the window's cloud controller. */
export type AccountCloud = Pick<
  CloudController,
  "now" | "subscribe" | "checkPlan" | "sync" | "signOut" | "requestCode" | "verify" | "googleInBrowser"
>;

type GooglePlatform = Pick<Platform, "googleListen" | "onGoogleCode" | "openUrl">;

const CODE_MIN = 6;
const CODE_MAX = 10;

function Row({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-label">
        {label}
        {hint !== undefined && <small>{hint}</small>}
      </div>
      {children !== undefined && <div className="settings-control">{children}</div>}
    </div>
  );
}

function Warning({ error }: { error: unknown }) {
  return error === null ? null : <p className="settings-warning">{accountErrorText(error)}</p>;
}

/** The account section of the settings: sign-in, the plan, sync and sign-out. */
export function AccountPanel({
  cloud,
  platform = currentPlatform(),
}: {
  cloud: AccountCloud;
  platform?: GooglePlatform;
}) {
  const t = useTexts().account;
  const state = useCloudState(cloud);
  const [emailField, setEmailField] = useState("");
  const [codeEmail, setCodeEmail] = useState<string | null>(null);
  const [code, setCode] = useState("");
  // The failures themselves, so their texts follow a change of language.
  const [problem, setProblem] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const [googleProblem, setGoogleProblem] = useState<"offline" | "failed" | null>(null);
  const signedIn = state.email !== null;
  const codeInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (codeEmail !== null) codeInput.current?.focus();
  }, [codeEmail]);

  useEffect(() => {
    if (!signedIn) return;
    setCodeEmail(null);
    setCode("");
  }, [signedIn]);

  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    setProblem(null);
    try {
      await work();
    } catch (error) {
      setProblem(error);
    } finally {
      setBusy(false);
    }
  };

  if (signedIn) {
    const { rights } = state;
    const [plan, planHint] = rights.dictation
      ? [t.planCloud, t.planCloudHint]
      : rights.sync
        ? [t.planPro, t.planProHint]
        : [t.planNone, t.planNoneHint];
    return (
      <div className="settings-card">
        <Row label={t.signedIn} hint={state.email} />
        <Row
          label={
            <>
              {plan}
              <small>{planHint}</small>
              <Warning error={problem} />
            </>
          }
        >
          {!rights.dictation && (
            <button
              type="button"
              className="settings-button"
              disabled={busy}
              onClick={() => void act(() => cloud.checkPlan(true))}
            >
              {t.checkPlan}
            </button>
          )}
        </Row>
        {rights.sync && (
          <Row label={syncStatusText(state)} hint={t.filesLater}>
            <button type="button" className="settings-button" disabled={state.busy} onClick={() => void cloud.sync()}>
              {t.syncNow}
            </button>
          </Row>
        )}
        <Row label={t.signOut} hint={t.signOutHint}>
          <button
            type="button"
            className="settings-button"
            disabled={busy}
            onClick={() => void act(() => cloud.signOut())}
          >
            {t.signOut}
          </button>
        </Row>
      </div>
    );
  }

  const google = async () => {
    const listen = platform.googleListen;
    if (!listen) return;
    setBusy(true);
    setGoogleProblem(null);
    const subscriptions: (() => void)[] = [];
    try {
      await cloud.googleInBrowser(
        (deliver, ended) => {
          const stop = platform.onGoogleCode((payload) => {
            stop();
            deliver(payload);
          });
          subscriptions.push(stop);
          ended.addEventListener("abort", stop, { once: true });
          return listen(t.googleDoneTitle, t.googleDoneText);
        },
        (url) => platform.openUrl(url),
      );
    } catch (error) {
      setGoogleProblem(isAccountError(error, "offline") ? "offline" : "failed");
    } finally {
      for (const stop of subscriptions) stop();
      setBusy(false);
    }
  };

  const requestCode = (event: FormEvent) => {
    event.preventDefault();
    const email = emailField.trim();
    if (email === "" || busy) return;
    void act(async () => {
      await cloud.requestCode(email);
      setCodeEmail(email);
    });
  };

  const verify = (event: FormEvent) => {
    event.preventDefault();
    if (codeEmail === null || code.length < CODE_MIN || busy) return;
    void act(() => cloud.verify(codeEmail, code));
  };

  return (
    <>
      <p className="settings-hint">{t.about}</p>
      {platform.googleListen && (
        <div className="settings-card">
          <Row
            label={
              <>
                {t.google}
                <small>{busy ? t.googleWaiting : t.googleHint}</small>
                {googleProblem !== null && (
                  <p className="settings-warning">{googleProblem === "offline" ? t.errors.offline : t.googleFailed}</p>
                )}
              </>
            }
          >
            <button type="button" className="settings-button is-primary" disabled={busy} onClick={() => void google()}>
              {t.googleButton}
            </button>
          </Row>
        </div>
      )}
      <div className="settings-card">
        {codeEmail === null ? (
          <form className="settings-row is-stacked" onSubmit={requestCode}>
            <label className="settings-label" htmlFor="account-email">
              {t.email}
              <Warning error={problem} />
            </label>
            <input
              id="account-email"
              className="settings-input"
              type="email"
              autoComplete="email"
              placeholder={t.emailPlaceholder}
              value={emailField}
              onChange={(event) => setEmailField(event.target.value)}
            />
            <button type="submit" className="settings-button is-primary" disabled={busy || emailField.trim() === ""}>
              {t.getCode}
            </button>
          </form>
        ) : (
          <form className="settings-row is-stacked" onSubmit={verify}>
            <label className="settings-label" htmlFor="account-code">
              {t.code}
              <small>{t.codeSent(codeEmail)}</small>
              <Warning error={problem} />
            </label>
            <input
              id="account-code"
              className="settings-input"
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={CODE_MAX}
              ref={codeInput}
              value={code}
              onChange={(event) => setCode(event.target.value.replace(/\D/g, "").slice(0, CODE_MAX))}
            />
            <button type="submit" className="settings-button is-primary" disabled={busy || code.length < CODE_MIN}>
              {t.signIn}
            </button>
            <button
              type="button"
              className="settings-button"
              onClick={() => {
                setCodeEmail(null);
                setCode("");
                setProblem(null);
              }}
            >
              {t.otherEmail}
            </button>
          </form>
        )}
      </div>
    </>
  );
}
