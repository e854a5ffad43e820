import { actionRecord, type ActionContext, type ActionId, type ActionState, type Actions } from "./actions";
import { bindingDisplay, bindingHint, type ShortcutBindings } from "./settings/shortcuts";

/** The binding in force for an action: the user's for an assignable one, else its fixed one. */
export function actionBinding(id: ActionId, bindings: Partial<ShortcutBindings>): string {
  const record = actionRecord(id);
  return record.assignable ? (bindings[id as keyof ShortcutBindings] ?? record.binding) : record.binding;
}

/** The actions bound to a window's context, its state now and the user's bindings. */
export function bindActions(context: ActionContext, state: ActionState, bindings: Partial<ShortcutBindings>): Actions {
  return {
    run(id) {
      const record = actionRecord(id);
      if (!record.run || !record.enabled(state)) return false;
      record.run(context);
      return true;
    },
    enabled: (id) => actionRecord(id).enabled(state),
    keys: (id) => bindingDisplay(actionBinding(id, bindings)),
    hint: (id) => bindingHint(actionBinding(id, bindings)),
  };
}
