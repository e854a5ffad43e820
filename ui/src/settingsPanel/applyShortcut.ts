import {
  bindingConflict,
  bindingDisplay,
  defaultBindings,
  effectiveBindings,
  type Binding,
  type ShortcutAction,
} from "../model/settings/shortcuts";
import { texts } from "../model/settings/language";

/** What applying a binding gives: the new stored map, or the problem that keeps the old one. */
export type ShortcutChange = { shortcuts: Record<string, Binding> } | { problem: string };

/**
 * Gives an action a binding (a recorded combination, its default, or "" for none).
 * A combination held by another action or a fixed command is refused with the
 * `taken` text. The quick-entry binding goes to the operating system first
 * (`register`); when the system refuses it, so does this, with `takenElsewhere`,
 * and the old hot key stays. The stored map holds only the bindings that differ
 * from their defaults, so entries that named no action or held bad text go too.
 */
export async function applyShortcut(
  stored: Readonly<Record<string, unknown>>,
  action: ShortcutAction,
  binding: Binding,
  register: (binding: Binding) => Promise<void>,
): Promise<ShortcutChange> {
  const t = texts();
  const bindings = effectiveBindings(stored);
  const holder = bindingConflict(bindings, action, binding);
  if (holder !== null) return { problem: t.settings.taken(bindingDisplay(binding), holder) };
  if (action === "quickEntry") {
    try {
      await register(binding);
    } catch {
      return { problem: t.settings.takenElsewhere(bindingDisplay(binding)) };
    }
  }
  return { shortcuts: withoutDefaults({ ...bindings, [action]: binding }) };
}

function withoutDefaults(bindings: Record<ShortcutAction, Binding>): Record<string, Binding> {
  return Object.fromEntries(
    (Object.keys(bindings) as ShortcutAction[])
      .filter((id) => bindings[id] !== defaultBindings[id])
      .map((id) => [id, bindings[id]]),
  );
}
