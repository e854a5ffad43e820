/**
 * User-assignable shortcuts. A binding is text: modifier names ("Mod", "Ctrl",
 * "Alt", "Shift") then one physical key code (KeyB, Digit1, Space, F5…), joined
 * by "+"; the empty text means no shortcut. "Mod" is Command on a Mac and Control
 * elsewhere; "Ctrl" is the Mac's Control key and is never made elsewhere.
 */
import { actionTable, type ActionGroup, type AssignableAction, type Binding } from "../actions";
import { texts } from "./language";

export type { Binding };

/** The actions the user may bind, in the order of the action table. */
export const shortcutActions: readonly ShortcutAction[] = Object.freeze(
  actionTable.filter((a) => a.assignable).map((a) => a.id as ShortcutAction),
);

export type ShortcutAction = AssignableAction;
export type ShortcutGroup = ActionGroup;
export type ShortcutBindings = Record<ShortcutAction, Binding>;

const assignable = actionTable.filter((a): a is Extract<typeof a, { assignable: true }> => a.assignable);

export const shortcutGroupOf: Readonly<Record<ShortcutAction, ShortcutGroup>> = Object.freeze(
  Object.fromEntries(assignable.map((a) => [a.id, a.group])) as Record<ShortcutAction, ShortcutGroup>,
);

export const defaultBindings: Readonly<ShortcutBindings> = Object.freeze(
  Object.fromEntries(assignable.map((a) => [a.id, a.binding])) as ShortcutBindings,
);

export type ReservedCommand =
  | "undo"
  | "redo"
  | "copy"
  | "cut"
  | "paste"
  | "selectAll"
  | "fillDown"
  | "quit"
  | "closeTab"
  | "hide"
  | "minimize"
  | "zoomIn"
  | "zoomOut"
  | "zoomReset";

/** Combinations that belong to the app's fixed commands; no action may take them. */
export const reservedBindings: Readonly<Record<Binding, ReservedCommand>> = Object.freeze({
  "Mod+KeyZ": "undo",
  "Mod+Shift+KeyZ": "redo",
  "Mod+KeyY": "redo",
  "Mod+KeyC": "copy",
  "Mod+KeyX": "cut",
  "Mod+KeyV": "paste",
  "Mod+KeyA": "selectAll",
  "Mod+KeyD": "fillDown",
  "Mod+KeyQ": "quit",
  "Mod+KeyW": "closeTab",
  "Mod+KeyH": "hide",
  "Mod+KeyM": "minimize",
  "Mod+Equal": "zoomIn",
  "Mod+Shift+Equal": "zoomIn",
  "Mod+Minus": "zoomOut",
  "Mod+Digit0": "zoomReset",
});

// --- the platform -----------------------------------------------------------

let macKeyboard = false;

/**
 * Tells the binding forms which operating system they serve (the platform's `os`:
 * "mac", "linux"…); only a Mac changes anything. The page's start calls it before
 * anything is drawn; until then the forms are those of a PC keyboard.
 */
export function setShortcutOs(os: string): void {
  macKeyboard = os === "mac";
}

function isMacKeyboard(): boolean {
  return macKeyboard;
}

// --- parsing ----------------------------------------------------------------

const MODIFIERS = ["Mod", "Ctrl", "Alt", "Shift"] as const;
type Modifier = (typeof MODIFIERS)[number];

interface ParsedBinding {
  mods: Set<Modifier>;
  key: string;
}

function isModifier(part: string): part is Modifier {
  return (MODIFIERS as readonly string[]).includes(part);
}

function isFunctionKey(code: string): boolean {
  return /^F\d+$/.test(code);
}

function parse(binding: Binding): ParsedBinding | null {
  const parts = binding.split("+");
  const key = parts.pop() ?? "";
  if (!key || isModifier(key)) return null;
  const mods = new Set<Modifier>();
  for (const part of parts) {
    if (!isModifier(part)) return null;
    mods.add(part);
  }
  return { mods, key };
}

/** Modifiers in their fixed order. */
function ordered(mods: Set<Modifier>): Modifier[] {
  return MODIFIERS.filter((m) => mods.has(m));
}

export function isValidBinding(binding: Binding): boolean {
  const p = parse(binding);
  if (!p) return false;
  return isFunctionKey(p.key) || [...p.mods].some((m) => m !== "Shift");
}

function isShortcutAction(id: string): id is ShortcutAction {
  return (shortcutActions as readonly string[]).includes(id);
}

/**
 * The bindings in force: the defaults, replaced by each stored entry that names an
 * action and holds the empty text or a valid binding.
 */
export function effectiveBindings(stored?: Record<string, unknown> | null): ShortcutBindings {
  const result: ShortcutBindings = { ...defaultBindings };
  if (typeof stored !== "object" || stored === null) return result;
  for (const [id, binding] of Object.entries(stored)) {
    if (!isShortcutAction(id) || typeof binding !== "string") continue;
    if (binding === "" || isValidBinding(binding)) result[id] = binding;
  }
  return result;
}

// --- key presses ------------------------------------------------------------

/** What a binding needs of a keyboard event. */
export interface KeyPress {
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_CODE = /^(Meta|Control|Alt|Shift|OS)(Left|Right)?$/;

/** The binding a key press makes, or null when the press is no shortcut. */
export function bindingFromEvent(press: KeyPress, isMac: boolean = isMacKeyboard()): Binding | null {
  const code = press.code;
  if (!code || MODIFIER_CODE.test(code)) return null;
  const mod = isMac ? press.metaKey : press.ctrlKey;
  const ctrl = isMac && press.ctrlKey;
  if (!mod && !ctrl && !press.altKey && !isFunctionKey(code)) return null;
  const parts: string[] = [];
  if (mod) parts.push("Mod");
  if (ctrl) parts.push("Ctrl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  parts.push(code);
  return parts.join("+");
}

export function matchesBinding(press: KeyPress, binding: Binding, isMac: boolean = isMacKeyboard()): boolean {
  return binding !== "" && bindingFromEvent(press, isMac) === binding;
}

// --- display, editor and accelerator forms -----------------------------------

const KEY_LABELS: Readonly<Record<string, string>> = {
  Space: "Space",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  BracketLeft: "[",
  BracketRight: "]",
  Minus: "-",
  Equal: "=",
  Backquote: "`",
  Enter: "Enter",
  Backspace: "Backspace",
  Escape: "Esc",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
};

// Punctuation keys, whose label is also the editor's name of the key.
const PUNCTUATION = new Set([
  "Comma",
  "Period",
  "Slash",
  "Backslash",
  "Semicolon",
  "Quote",
  "BracketLeft",
  "BracketRight",
  "Minus",
  "Equal",
  "Backquote",
]);

function letterOrDigit(code: string): string | null {
  const m = /^(?:Key([A-Z])|Digit(\d))$/.exec(code);
  return m ? (m[1] ?? m[2]) : null;
}

/** How a key is shown to the user: B for KeyB, 1 for Digit1, "," for Comma, F5 as it is. */
export function keyLabel(code: string): string {
  return letterOrDigit(code) ?? KEY_LABELS[code] ?? code;
}

const MAC_GLYPHS: Readonly<Record<Modifier, string>> = { Ctrl: "⌃", Alt: "⌥", Shift: "⇧", Mod: "⌘" };

/**
 * The binding as the user reads it: glyphs on a Mac (⌃⌥⇧⌘K), elsewhere
 * "Ctrl+Alt+Shift+K". Text that is no binding shows as it is.
 */
export function bindingDisplay(binding: Binding, isMac: boolean = isMacKeyboard()): string {
  if (binding === "") return "";
  const p = parse(binding);
  if (!p) return binding;
  if (isMac) {
    const glyphs = (["Ctrl", "Alt", "Shift", "Mod"] as const).filter((m) => p.mods.has(m)).map((m) => MAC_GLYPHS[m]);
    return glyphs.join("") + keyLabel(p.key);
  }
  const parts: string[] = [];
  // Mod and Ctrl are the same Control key here.
  if (p.mods.has("Mod") || p.mods.has("Ctrl")) parts.push("Ctrl");
  if (p.mods.has("Alt")) parts.push("Alt");
  if (p.mods.has("Shift")) parts.push("Shift");
  parts.push(keyLabel(p.key));
  return parts.join("+");
}

/** " (Ctrl+B)" for a tooltip, or the empty text when the action has no shortcut. */
export function bindingHint(binding: Binding, isMac: boolean = isMacKeyboard()): string {
  return binding === "" ? "" : ` (${bindingDisplay(binding, isMac)})`;
}

const EDITOR_KEY_NAMES: Readonly<Record<string, string>> = {
  Space: "Space",
  Escape: "Escape",
};

function editorKeyName(code: string): string {
  const ch = letterOrDigit(code);
  if (ch !== null) return ch.toLowerCase();
  if (PUNCTUATION.has(code)) return KEY_LABELS[code];
  // Enter, Backspace, Tab, F5, ArrowUp… are already the editor's names.
  return EDITOR_KEY_NAMES[code] ?? code;
}

/** The binding in the editor's key syntax: "Mod-Shift-x", "Mod-\\", "Mod-Alt-1". */
export function toEditorKey(binding: Binding): string {
  const p = parse(binding);
  if (!p) return "";
  return [...ordered(p.mods), editorKeyName(p.key)].join("-");
}

/**
 * The binding as the operating system's global-shortcut accelerator. Mod is
 * "CommandOrControl" on a Mac and plain "Control" elsewhere, where the Mac's own
 * Control key (Ctrl) is the same key and is named once.
 */
export function toAccelerator(binding: Binding, isMac: boolean = isMacKeyboard()): string {
  const p = parse(binding);
  if (!p) return "";
  const parts: string[] = [];
  if (isMac) {
    if (p.mods.has("Mod")) parts.push("CommandOrControl");
    if (p.mods.has("Ctrl")) parts.push("Control");
  } else if (p.mods.has("Mod") || p.mods.has("Ctrl")) {
    parts.push("Control");
  }
  if (p.mods.has("Alt")) parts.push("Alt");
  if (p.mods.has("Shift")) parts.push("Shift");
  parts.push(p.key);
  return parts.join("+");
}

/**
 * Why an action cannot take a binding: the name of the fixed command or of the other
 * action that holds it, or null when it is free (or empty).
 */
export function bindingConflict(
  bindings: Readonly<Record<string, Binding>>,
  action: ShortcutAction,
  binding: Binding,
): string | null {
  if (binding === "") return null;
  const t = texts();
  const reserved = Object.hasOwn(reservedBindings, binding) ? reservedBindings[binding] : undefined;
  if (reserved) return t.reserved[reserved];
  for (const other of shortcutActions) {
    if (other !== action && bindings[other] === binding) return t.actions[other];
  }
  return null;
}
