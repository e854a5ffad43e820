import { useCallback, useEffect, useState } from "react";
import { bindingFromEvent, type Binding, type ShortcutAction } from "../model/settings/shortcuts";
import { useLatest } from "../kit/useLatest";

export interface ShortcutProblem {
  action: ShortcutAction;
  text: string;
}

export interface ShortcutRecorder {
  /** The action being recorded, or null. */
  recording: ShortcutAction | null;
  /** The last refusal, under the action it belongs to. */
  problem: ShortcutProblem | null;
  /** The key button: starts recording the action, or stops when it is the one being recorded. */
  toggle(action: ShortcutAction): void;
  /** Applies a binding (reset, clear or a recorded press); a refusal becomes the problem. */
  apply(action: ShortcutAction, binding: Binding): void;
}

/**
 * Records new shortcuts. While an action is being recorded every key press in the
 * window is caught before anything else sees it; Escape ends the recording with no
 * change, a press that makes no binding (a modifier alone, Shift+letter) lets it go
 * on, and a binding ends it and is applied.
 *
 * X11 gives a combination another program has grabbed to that program, not to this
 * window, unless the window holds the keyboard while it records (the settings panel
 * asks the platform for that).
 */
export function useShortcutRecorder(
  applyBinding: (action: ShortcutAction, binding: Binding) => Promise<string | null>,
): ShortcutRecorder {
  const [recording, setRecording] = useState<ShortcutAction | null>(null);
  const [problem, setProblem] = useState<ShortcutProblem | null>(null);
  const latestApply = useLatest(applyBinding);

  const apply = useCallback(
    (action: ShortcutAction, binding: Binding) => {
      setProblem(null);
      void latestApply.current(action, binding).then((text) => {
        if (text !== null) setProblem({ action, text });
      });
    },
    [latestApply],
  );

  const toggle = useCallback((action: ShortcutAction) => {
    setProblem(null);
    setRecording((now) => (now === action ? null : action));
  }, []);

  useEffect(() => {
    if (recording === null) return;
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") {
        setRecording(null);
        return;
      }
      const binding = bindingFromEvent(event);
      if (binding === null) return;
      setRecording(null);
      apply(recording, binding);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [recording, apply]);

  return { recording, problem, toggle, apply };
}
