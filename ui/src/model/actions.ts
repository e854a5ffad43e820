/**
 * The user's actions, one record each: what it is called, which keys start it by
 * default, when it can run and what it does. Window shortcuts, the shortcut
 * settings, buttons and menus all read this table, so an action is added or
 * changed in one place.
 *
 * Bindings are text ("Mod+KeyN"; see `model/settings/shortcuts`). Running needs an
 * `ActionContext`, which the window that hosts the actions provides.
 */
import type { UiTexts } from "./settings/texts/en";

export type Binding = string;

/** A step of the page zoom: bigger, smaller, or back to normal. */
export type ZoomStep = 1 | -1 | 0;

/** What the window offers the actions it runs. */
export interface ActionContext {
  /** Opens the notes list and puts the cursor into its search field. */
  searchNotes(): void;
  /** Makes a note at the top level and lets the user name it in its tab. */
  newNote(): void;
  showQuickOpen(): void;
  /** Opens the settings, or closes them when they are open. */
  toggleSettings(): void;
  /** Closes the settings when open, else the shown note's tab; the Inbox's tab hides the window. */
  closeTab(): void;
  zoom(step: ZoomStep): void;
  /** Applies a format to the selection of the shown note's editor; nothing without one. */
  format(id: FormatActionId): void;
  /** Shows the whole change history. */
  showHistory(): void;
  /** Looks for a new version now, as the user asked. */
  checkForUpdates(): void;
  /** Asks whether to remove the app. */
  uninstall(): void;
  /** Opens the voice dialog for the shown note. */
  dictate(): void;
}

/** What decides whether an action can run now. */
export interface ActionState {
  settingsOpen: boolean;
}

/**
 * Who starts the action from its keys: the window's key handler, the editor's key
 * map (the formatting actions), or the system's global shortcuts (quick entry,
 * which works while another app has the focus).
 */
export type ActionScope = "window" | "editor" | "system";

/** The settings section that lists the action's binding. */
export type ActionGroup = "general" | "formatting";

export type ActionLabelKey =
  | `actions.${keyof UiTexts["actions"]}`
  | `reserved.${keyof UiTexts["reserved"]}`
  | `menu.${keyof UiTexts["menu"]}`
  | "voice.dictate";

export interface ActionRecord {
  readonly id: string;
  /** Where its name is in the dictionary. */
  readonly label: ActionLabelKey;
  readonly scope: ActionScope;
  readonly group: ActionGroup;
  /** The binding it has until the user sets another; "" for none. */
  readonly binding: Binding;
  /** Whether the user may give it other keys; fixed commands keep theirs. */
  readonly assignable: boolean;
  enabled(state: ActionState): boolean;
  /**
   * Runs it. The system action has none here: the host's global shortcut carries it
   * out. The editor's key map runs the formatting actions from their keys itself.
   */
  readonly run?: (context: ActionContext) => void;
}

const always = () => true;
const outsideSettings = (state: ActionState) => !state.settingsOpen;

/** The formatting actions, which the editor carries out, with their default keys, in menu order. */
const formattingBindings = {
  bold: "Mod+KeyB",
  italic: "Mod+KeyI",
  underline: "Mod+KeyU",
  strike: "Mod+Shift+KeyX",
  highlight: "Mod+Shift+KeyH",
  code: "Mod+KeyE",
  link: "Mod+KeyK",
  h1: "Mod+Alt+Digit1",
  h2: "Mod+Alt+Digit2",
  h3: "Mod+Alt+Digit3",
  plainText: "Mod+Alt+Digit0",
  clearFormat: "Mod+Backslash",
  bulletList: "Mod+Shift+Digit8",
  numberedList: "Mod+Shift+Digit7",
  checklist: "Mod+Shift+Digit9",
} as const satisfies Partial<Record<keyof UiTexts["actions"], Binding>>;

export type FormatActionId = keyof typeof formattingBindings;

const formattingActions = (Object.keys(formattingBindings) as FormatActionId[]).map(
  (id) =>
    ({
      id,
      label: `actions.${id}` as const,
      scope: "editor",
      group: "formatting",
      binding: formattingBindings[id],
      assignable: true,
      enabled: outsideSettings,
      run: (c: ActionContext) => c.format(id),
    }) as const satisfies ActionRecord,
);

/** Every action, in the order the settings list them and key presses try them. */
export const actionTable = [
  {
    id: "quickEntry",
    label: "actions.quickEntry",
    scope: "system",
    group: "general",
    binding: "Mod+Shift+Space",
    assignable: true,
    enabled: always,
  },
  {
    id: "search",
    label: "actions.search",
    scope: "window",
    group: "general",
    binding: "Mod+Shift+KeyF",
    assignable: true,
    enabled: outsideSettings,
    run: (c) => c.searchNotes(),
  },
  {
    id: "newNote",
    label: "actions.newNote",
    scope: "window",
    group: "general",
    binding: "Mod+KeyN",
    assignable: true,
    enabled: outsideSettings,
    run: (c) => c.newNote(),
  },
  {
    id: "quickOpen",
    label: "actions.quickOpen",
    scope: "window",
    group: "general",
    binding: "Mod+KeyP",
    assignable: true,
    enabled: outsideSettings,
    run: (c) => c.showQuickOpen(),
  },
  {
    id: "settings",
    label: "actions.settings",
    scope: "window",
    group: "general",
    binding: "Mod+Comma",
    assignable: true,
    enabled: always,
    run: (c) => c.toggleSettings(),
  },
  ...formattingActions,
  {
    id: "closeTab",
    label: "reserved.closeTab",
    scope: "window",
    group: "general",
    binding: "Mod+KeyW",
    assignable: false,
    enabled: always,
    run: (c) => c.closeTab(),
  },
  {
    id: "zoomIn",
    label: "reserved.zoomIn",
    scope: "window",
    group: "general",
    binding: "Mod+Equal",
    assignable: false,
    enabled: always,
    run: (c) => c.zoom(1),
  },
  {
    id: "zoomOut",
    label: "reserved.zoomOut",
    scope: "window",
    group: "general",
    binding: "Mod+Minus",
    assignable: false,
    enabled: always,
    run: (c) => c.zoom(-1),
  },
  {
    id: "zoomReset",
    label: "reserved.zoomReset",
    scope: "window",
    group: "general",
    binding: "Mod+Digit0",
    assignable: false,
    enabled: always,
    run: (c) => c.zoom(0),
  },
  {
    id: "whatsNew",
    label: "menu.whatsNew",
    scope: "window",
    group: "general",
    binding: "",
    assignable: false,
    enabled: always,
    run: (c) => c.showHistory(),
  },
  {
    id: "checkUpdates",
    label: "menu.checkUpdates",
    scope: "window",
    group: "general",
    binding: "",
    assignable: false,
    enabled: always,
    run: (c) => c.checkForUpdates(),
  },
  {
    id: "uninstall",
    label: "menu.uninstall",
    scope: "window",
    group: "general",
    binding: "",
    assignable: false,
    enabled: always,
    run: (c) => c.uninstall(),
  },
  {
    id: "dictate",
    label: "voice.dictate",
    scope: "window",
    group: "general",
    binding: "",
    assignable: false,
    enabled: outsideSettings,
    run: (c) => c.dictate(),
  },
] as const satisfies readonly ActionRecord[];

export type ActionId = (typeof actionTable)[number]["id"];

/** The actions whose keys the user may change. */
export type AssignableAction = Extract<(typeof actionTable)[number], { assignable: true }>["id"];

const byId = new Map<string, ActionRecord>(actionTable.map((a) => [a.id, a]));

export function actionRecord(id: ActionId): ActionRecord {
  return byId.get(id)!;
}

export function isActionId(id: string): id is ActionId {
  return byId.has(id);
}

/** The action's name in the given dictionary. */
export function actionLabel(id: ActionId, t: UiTexts): string {
  const [section, key] = actionRecord(id).label.split(".") as ["actions" | "reserved" | "menu" | "voice", string];
  return (t[section] as Record<string, string>)[key];
}

/**
 * The actions as a window's buttons and menus use them: bound to that window's
 * context, its current state and the user's bindings.
 */
export interface Actions {
  /** Runs the action if it can run now; tells whether it ran. */
  run(id: ActionId): boolean;
  enabled(id: ActionId): boolean;
  /** The action's keys as the user reads them ("Ctrl+N"), or "". */
  keys(id: ActionId): string;
  /** " (Ctrl+N)" for a tooltip, or "". */
  hint(id: ActionId): string;
}
