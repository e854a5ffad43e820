import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { INBOX_ID, type NoteId } from "../model/notes";
import { noteDisplayName, setUiLanguage, uiLanguage } from "../model/settings/language";
import { loadPrefs } from "../model/settings/prefs";
import { loadQuickTarget, saveQuickTarget } from "../model/settings/storedValues";
import { useTexts } from "../kit/useUiLanguage";
import { currentPlatform } from "../platform/platform";
import { appendToNote, dayHeading, quickTargets, quickValue, saveFailure } from "./quickEntry";
import { applyTheme, applyZoom } from "./theme";
import { useCalcEnv } from "./useCalcEnv";
import { useCalculatorLoaded } from "../kit/calculatorLoading";

function storedTarget(): NoteId {
  const stored = loadQuickTarget();
  return typeof stored === "string" ? stored : INBOX_ID;
}

/** The quick-entry window: one line that goes to the end of the chosen note on Enter. */
export function QuickEntryWindow(): ReactNode {
  const t = useTexts();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [targets, setTargets] = useState<NoteId[]>([INBOX_ID]);
  const [target, setTarget] = useState<NoteId>(storedTarget);
  const [decimals, setDecimals] = useState(() => loadPrefs().decimals);
  const env = useCalcEnv(decimals);
  const input = useRef<HTMLInputElement>(null);

  // The notes window may have changed the preferences or the notes since the last opening.
  useEffect(() => {
    let mounted = true;
    const refresh = () => {
      input.current?.focus();
      const prefs = loadPrefs();
      applyTheme(prefs.theme);
      applyZoom(prefs.zoom);
      setUiLanguage(prefs.language);
      setDecimals(prefs.decimals);
      currentPlatform()
        .scan()
        .then((scan) => {
          if (!mounted) return;
          const ids = quickTargets(scan);
          setTargets(ids);
          setTarget((current) => (ids.includes(current) ? current : INBOX_ID));
        })
        .catch(() => undefined);
    };
    refresh();
    window.addEventListener("focus", refresh);
    return () => {
      mounted = false;
      window.removeEventListener("focus", refresh);
    };
  }, []);

  const calculatorLoaded = useCalculatorLoaded();
  // Calculated again once the calculator's code has loaded.
  const value = useMemo(() => quickValue(text, env), [text, env, calculatorLoaded]);

  const close = useCallback(() => {
    setText("");
    setError(null);
    currentPlatform()
      .hideWindow()
      .catch(() => undefined);
  }, []);

  const save = async () => {
    const line = text.trim();
    if (line === "") {
      close();
      return;
    }
    setBusy(true);
    try {
      const heading = loadPrefs().quickDays ? dayHeading(new Date(), uiLanguage()) : null;
      await appendToNote(currentPlatform(), target, line, heading);
      // The line is on disk: a failed notice must not invite a second Enter that would add it
      // again. The notes window still finds the change when it next reads the folder.
      await currentPlatform()
        .notifyNoteChanged(target)
        .catch(() => undefined);
      close();
    } catch (failure) {
      setError(saveFailure(t.failures.saveLine, failure));
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === "Enter") {
      e.preventDefault();
      if (!busy) void save();
    } else if (e.key === "Escape") {
      e.preventDefault();
      close();
    }
  };

  const choose = (id: NoteId) => {
    setTarget(id);
    saveQuickTarget(id);
    input.current?.focus();
  };

  return (
    <div className="quick">
      <input
        ref={input}
        className="quick-input"
        value={text}
        disabled={busy}
        placeholder={t.quick.placeholder(noteDisplayName(target))}
        spellCheck={false}
        autoFocus
        onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }}
        onKeyDown={onKeyDown}
      />
      {error !== null ? (
        <div className="quick-error" role="alert">
          {error}
        </div>
      ) : value !== null ? (
        <div className="quick-result">{value}</div>
      ) : null}
      {targets.length > 1 && (
        <select
          className="quick-target"
          aria-label={t.quick.target}
          title={t.quick.target}
          value={target}
          onChange={(e) => choose(e.target.value)}
        >
          {targets.map((id) => (
            <option key={id} value={id}>
              {noteDisplayName(id)}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}
