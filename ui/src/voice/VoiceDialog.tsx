import { useCallback, useEffect, useRef, useState } from "react";
import { MicIcon } from "../kit/icons";
import { useLatest } from "../kit/useLatest";
import { useTexts } from "../kit/useUiLanguage";
import { texts, uiLanguage } from "../model/settings/language";
import { currentPlatform } from "../platform/platform";
import { recordingTimeLabel } from "./noteText";

/** Why a recording did not start or could not be finished. */
export type VoiceFailure = "mic_denied" | "no_mic" | "busy" | "failed";

const FAILURES: readonly string[] = ["mic_denied", "no_mic", "busy", "failed"] satisfies VoiceFailure[];

export type VoiceDialogState =
  | { kind: "starting" }
  | { kind: "listening"; recognizing: boolean }
  | { kind: "saving" }
  | { kind: "hearing" }
  | { kind: "failed"; error: VoiceFailure }
  | { kind: "fallback"; reason: string };

/** What a cloud recognizer answers: the text, or the word of its failure. */
export type VoiceRecognition = { text: string } | { error: string };

export interface VoiceResult {
  /** The cloud's text when it gave one, else the live recognizer's. */
  said: string;
  /** Where the recording is stored (".files/…"). */
  path: string;
  /** The recording's link label. */
  label: string;
  /** When the recording stopped, as a short local label. */
  when: string;
}

export interface VoiceDialogProps {
  title: string;
  /** Recognizes the 16 kHz copy of the recording, given its file name; with it the host keeps that copy. */
  recognize?: (pcm: string) => Promise<VoiceRecognition>;
  onDone: (result: VoiceResult) => Promise<void> | void;
  onClose: () => void;
}

/** The name the recording is stored under; the attachment store adds its time stamp. */
const RECORDING_NAME = "voice.m4a";
const PULSE_GROWTH = 0.35;

const isBusy = (state: VoiceDialogState) => state.kind === "saving" || state.kind === "hearing";

/**
 * Records from the microphone with the live text and level showing, then stores the recording,
 * lets the cloud recognize it when a recognizer is given, and hands the result to `onDone`.
 * The recording is stored and handed over before any cloud failure is shown, so neither it nor
 * the live text is lost.
 */
export function VoiceDialog({ title, recognize, onDone, onClose }: VoiceDialogProps) {
  const t = useTexts();
  const voice = currentPlatform().voice;
  const [state, setState] = useState<VoiceDialogState>({ kind: "starting" });
  const [heard, setHeard] = useState("");
  const [level, setLevel] = useState(0);
  const stateRef = useRef(state);
  const closed = useRef(false);
  const recording = useRef(false);
  const props = useLatest({ recognize, onDone, onClose });
  const box = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const primaryButton = useRef<HTMLButtonElement>(null);

  const go = useCallback((next: VoiceDialogState) => {
    if (closed.current) return;
    stateRef.current = next;
    setState(next);
  }, []);

  const keepPcm = recognize !== undefined;
  useEffect(() => {
    if (!voice) return;
    // `ended` belongs to this opening: answers and events of an earlier one never reach the dialog.
    let ended = false;
    closed.current = false;
    const offText = voice.onText((text) => {
      if (!ended) setHeard(text);
    });
    const offLevel = voice.onLevel((value) => {
      if (!ended) setLevel(value);
    });
    voice.start(uiLanguage(), keepPcm).then(
      (recognizing) => {
        if (ended) void voice.cancel().catch(() => undefined);
        else {
          recording.current = true;
          go({ kind: "listening", recognizing });
        }
      },
      (error: unknown) => {
        if (ended) return;
        const word = typeof error === "string" && FAILURES.includes(error) ? (error as VoiceFailure) : "failed";
        go({ kind: "failed", error: word });
      },
    );
    return () => {
      ended = true;
      closed.current = true;
      offText();
      offLevel();
      if (recording.current) {
        recording.current = false;
        void voice.cancel().catch(() => undefined);
      }
    };
    // Whether the host keeps the copy is decided at start; a later change of `recognize` cannot alter it.
  }, [voice, go]);

  const dismiss = useCallback(() => {
    if (!isBusy(stateRef.current)) props.current.onClose();
  }, [props]);

  const finish = useCallback(async () => {
    if (!voice || stateRef.current.kind !== "listening") return;
    go({ kind: "saving" });
    // From here on closing no longer cancels: the recording is being kept.
    recording.current = false;
    const { recognize, onDone, onClose } = props.current;
    try {
      const { text, data, pcm } = await voice.stop();
      const when = recordingTimeLabel(uiLanguage(), new Date());
      const path = await currentPlatform().saveAttachment(RECORDING_NAME, data);
      go({ kind: "hearing" });
      let cloud: VoiceRecognition | null = null;
      if (recognize && pcm !== null) {
        // A recognizer that throws is a cloud failure like any other: the live text still goes in
        // with the recording that is stored already.
        cloud = await recognize(pcm).catch((): VoiceRecognition => ({ error: "failed" }));
      }
      const said = cloud !== null && "text" in cloud ? cloud.text : text;
      await onDone({ said, path, label: texts().phone.voiceRecording(when), when });
      if (cloud !== null && "error" in cloud) go({ kind: "fallback", reason: cloud.error });
      else if (!closed.current) onClose();
    } catch {
      go({ kind: "failed", error: "failed" });
    }
  }, [voice, go, props]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") dismiss();
      else if (event.key === "Enter" && !event.isComposing) {
        if (stateRef.current.kind === "fallback") props.current.onClose();
        else void finish();
      } else return;
      // The dialog is modal: these keys belong to it, not to the window or the editor behind it.
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [dismiss, finish, props]);

  const outcome = state.kind === "failed" || state.kind === "fallback";
  const busy = isBusy(state);
  useEffect(() => {
    // While busy the focus stays where it is: `onDone` may already have given it to the editor.
    if (busy) return;
    const target = outcome ? closeButton.current : primaryButton.current;
    (target && !target.disabled ? target : box.current)?.focus();
  }, [state.kind, outcome, busy]);

  const listening = state.kind === "listening";
  const scale = 1 + Math.min(level, 1) * PULSE_GROWTH;

  let message;
  if (state.kind === "failed") {
    message = (
      <p className="voice-error" role="alert">
        {t.voice.errors[state.error]}
      </p>
    );
  } else if (state.kind === "fallback") {
    const cloudTexts = t.voice.cloud as Record<string, string>;
    message = (
      <p className="voice-error" role="alert">
        {cloudTexts[state.reason] ?? t.voice.cloud.failed}
      </p>
    );
  } else {
    message = (
      <>
        <p className={heard === "" ? "voice-heard muted" : "voice-heard"} aria-live="polite">
          {heard !== "" ? heard : listening ? t.voice.nothingYet : t.voice.listening}
        </p>
        {listening && !state.recognizing && <p className="muted voice-note">{t.voice.recordingOnly}</p>}
      </>
    );
  }

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) dismiss();
      }}
    >
      <div ref={box} className="modal voice-dialog" role="dialog" aria-modal="true" aria-label={title} tabIndex={-1}>
        <h2>{title}</h2>
        <div className={listening ? "voice-mic is-on" : "voice-mic"}>
          <span className="voice-pulse" style={{ transform: `scale(${scale})` }} />
          <MicIcon big />
        </div>
        {message}
        <div className="modal-buttons">
          <button ref={closeButton} type="button" disabled={busy} onClick={dismiss}>
            {state.kind === "failed" ? t.close : state.kind === "fallback" ? t.voice.understood : t.cancel}
          </button>
          {!outcome && (
            <button
              ref={primaryButton}
              type="button"
              className="is-primary"
              disabled={!listening}
              onClick={() => void finish()}
            >
              {state.kind === "hearing" ? t.voice.hearing : state.kind === "saving" ? t.voice.saving : t.voice.done}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
