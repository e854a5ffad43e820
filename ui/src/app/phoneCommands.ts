/**
 * The commands a phone host sends: each one read from its JSON object and
 * carried out on the notes store, the editor, the preferences or the cloud.
 */
import { EditorSelection } from "@codemirror/state";
import { EditorView, runScopeHandlers } from "@codemirror/view";
import { cursorCharLeft, cursorCharRight, deleteCharBackward } from "@codemirror/commands";
import type { CalcEnv } from "../calc/types";
import { INBOX_ID, type NoteId } from "../model/notes/ids";
import type { SortMode } from "../model/notes/listing";
import type { TrashEntry } from "../model/notes/trash";
import type { DictationResult } from "../model/cloud/dictation";
import type { Prefs } from "../model/settings/prefs";
import { texts } from "../model/settings/language";
import {
  applyPref,
  colorAssignments,
  groupField,
  isVoiceFileName,
  phoneSort,
  tableSize,
  textField,
} from "../model/phone/values";
import { tableLimits } from "../tables/model";
import { copyNoteText } from "../tables/copy";
import { logCommandFailure } from "../platform/phoneShell";
import {
  formatCommands,
  insertFunctionCall,
  insertTable,
  markdownToPlain,
  pasteFiles,
  setTextColor,
  type EditorFiles,
} from "../editor";
import { isTextColorName } from "../editor/markdownDialect";
import { insertVoiceBlock, recordingTimeLabel, voiceNoteBlock, voiceNoteTitle } from "../voice";
import { accountErrorText, isAccountError, type CloudState } from "../account";
import type { NotesActions } from "../notes/storeTypes";
import { dayHeading } from "./quickEntry";

export type PhoneEvent =
  | { type: "notice"; text: string }
  | { type: "showKeyboard" }
  | { type: "copy"; text: string }
  | { type: "account"; step: "codeSent"; email: string }
  | { type: "account"; step: "signedIn" }
  | { type: "account"; step: "failed"; text: string };

export interface PhoneCloud {
  now(): CloudState;
  requestCode(email: string): Promise<void>;
  verify(email: string, code: string): Promise<void>;
  google(idToken: string, nonce: string): Promise<void>;
  signOut(): Promise<void>;
  sync(): Promise<void>;
  checkPlan(force?: boolean): Promise<void>;
  dictate(source: string, name: string, language: string): Promise<DictationResult>;
}

export type PhoneStore = Pick<
  NotesActions,
  | "open"
  | "flush"
  | "create"
  | "rename"
  | "remove"
  | "togglePin"
  | "moveTo"
  | "createGroup"
  | "renameGroup"
  | "deleteGroup"
  | "appendLine"
  | "setTags"
  | "setArchived"
  | "restore"
  | "listTrash"
  | "latestText"
  | "dismissError"
>;

/** What the commands work on; the root gives its latest state each time. */
export interface PhoneCommandContext {
  store: PhoneStore;
  view(): EditorView | null;
  undo(): void;
  redo(): void;
  /** Re-reads `canUndo` and `canRedo` from the editor. */
  refreshHistory(): void;
  files: Pick<EditorFiles, "save">;
  env(): CalcEnv;
  prefs(): Prefs;
  setPrefs(prefs: Prefs): void;
  setSort(sort: SortMode): void;
  setQuery(query: string | null): void;
  trash(): readonly TrashEntry[] | null;
  setTrash(list: TrashEntry[]): void;
  setKeypad(on: boolean): void;
  event(event: PhoneEvent): void;
  cloud: PhoneCloud;
  openUrl(url: string): Promise<void>;
  document: Document;
  now(): Date;
}

type Command = Record<string, unknown> & { type?: unknown };

/** Sets or removes `inputmode` "none" on a text field, so the system keyboard stays hidden while the keypad is on. */
export function applyKeypadMode(element: Element | null, on: boolean): void {
  if (!element) return;
  if (on) element.setAttribute("inputmode", "none");
  else element.removeAttribute("inputmode");
}

/** The input of a table block inside the editor that has the focus, or null. */
export function focusedTableInput(doc: Document): HTMLInputElement | HTMLTextAreaElement | null {
  const active = doc.activeElement;
  if (!(active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement)) return null;
  return active.closest(".cm-table-block") ? active : null;
}

/** Types each character as if from a keyboard: the input handlers first (pairs, completion), else it replaces the selection. */
export function typeIntoEditor(view: EditorView, text: string): void {
  for (const ch of text) {
    const { from, to } = view.state.selection.main;
    const insert = () =>
      view.state.update({
        changes: { from, to, insert: ch },
        selection: EditorSelection.cursor(from + ch.length),
        userEvent: "input.type",
        scrollIntoView: true,
      });
    const handlers = view.state.facet(EditorView.inputHandler);
    if (!handlers.some((handler) => handler(view, from, to, ch, insert))) view.dispatch(insert());
  }
}

const editorKeys = new Set(["Backspace", "Enter", "ArrowLeft", "ArrowRight"]);

/** Presses a key in the editor: its key bindings first, else the key's plain effect. */
export function pressEditorKey(view: EditorView, key: string): void {
  if (!editorKeys.has(key)) return;
  const event = new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true });
  if (runScopeHandlers(view, event, "editor")) return;
  if (key === "Backspace") deleteCharBackward(view);
  else if (key === "Enter")
    view.dispatch(view.state.replaceSelection("\n"), { userEvent: "input", scrollIntoView: true });
  else if (key === "ArrowLeft") cursorCharLeft(view);
  else cursorCharRight(view);
}

function typeIntoInput(input: HTMLInputElement | HTMLTextAreaElement, text: string): void {
  input.focus();
  input.ownerDocument.execCommand("insertText", false, text);
}

function pressInputKey(input: HTMLInputElement | HTMLTextAreaElement, key: string): void {
  if (!editorKeys.has(key)) return;
  const event = new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true });
  if (!input.dispatchEvent(event)) return;
  if (key === "Backspace") {
    input.ownerDocument.execCommand("delete");
  } else if (key === "ArrowLeft" || key === "ArrowRight") {
    const at = input.selectionStart ?? 0;
    const next = key === "ArrowLeft" ? Math.max(0, at - 1) : Math.min(input.value.length, at + 1);
    input.setSelectionRange(next, next);
  }
}

function base64Bytes(data: string): Uint8Array<ArrayBuffer> {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function phoneFiles(value: unknown): { name: string; type: string; arrayBuffer(): Promise<ArrayBuffer> }[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((f): f is Record<string, unknown> => typeof f === "object" && f !== null)
    .map((f) => ({
      name: textField(f.name),
      type: textField(f.type),
      arrayBuffer: () => Promise.resolve(base64Bytes(textField(f.data)).buffer),
    }));
}

function setKeypad(ctx: PhoneCommandContext, on: boolean): void {
  ctx.setKeypad(on);
  const input = focusedTableInput(ctx.document);
  if (input) {
    applyKeypadMode(input, on);
    if (!on) {
      input.blur();
      input.focus({ preventScroll: true });
      ctx.event({ type: "showKeyboard" });
    }
    return;
  }
  const view = ctx.view();
  if (!view) return;
  applyKeypadMode(view.contentDOM, on);
  if (!on && view.hasFocus) {
    view.contentDOM.blur();
    view.focus();
    ctx.event({ type: "showKeyboard" });
  }
}

async function dictatedText(ctx: PhoneCommandContext, file: string, text: string): Promise<string> {
  if (!ctx.cloud.now().rights.dictation) return text;
  const result: DictationResult = file.endsWith(".m4a")
    ? { error: "no_audio" }
    : await ctx.cloud.dictate("attachment", file, ctx.prefs().language);
  if ("error" in result) {
    ctx.event({ type: "notice", text: texts().voice.cloud[result.error] });
    return text;
  }
  return result.text ? result.text : text;
}

async function voiceCommand(ctx: PhoneCommandContext, command: Command, insert: boolean): Promise<void> {
  const file = command.file;
  if (!isVoiceFileName(file)) return;
  if (insert && !ctx.view()) return;
  const when = ctx.now();
  const text = await dictatedText(ctx, file, textField(command.text));
  const language = ctx.prefs().language;
  const time = recordingTimeLabel(language, when);
  const t = texts().phone;
  const label = t.voiceRecording(time);
  const path = `.files/${file}`;
  if (!insert) {
    const name = voiceNoteTitle(text, t.voiceUntitled(time.replaceAll(":", ".")));
    await ctx.store.create(groupField(command.group), { name, text: voiceNoteBlock(text, path, label) });
    return;
  }
  const view = ctx.view();
  if (!view) return;
  const at = view.state.selection.main.head;
  const insertion = insertVoiceBlock(view.state.doc.toString(), at, text, path, label);
  view.dispatch({
    changes: { from: insertion.from, insert: insertion.insert },
    selection: EditorSelection.cursor(insertion.cursor),
    userEvent: "input.paste",
    scrollIntoView: true,
  });
}

function accountAnswer(
  ctx: PhoneCommandContext,
  work: Promise<void>,
  done: PhoneEvent,
  failure: (error: unknown) => string,
) {
  return work.then(
    () => ctx.event(done),
    (error: unknown) => ctx.event({ type: "account", step: "failed", text: failure(error) }),
  );
}

async function listTrash(ctx: PhoneCommandContext): Promise<void> {
  ctx.setTrash(await ctx.store.listTrash());
}

/**
 * Runs one command. Synchronous failures are thrown to the bridge, which logs
 * them; the failures of work that goes on later are logged here the same way.
 */
export function runPhoneCommand(value: unknown, ctx: PhoneCommandContext): void {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return;
  const later = runCommand(value as Command, ctx);
  if (later) later.catch(logCommandFailure);
}

function runCommand(command: Command, ctx: PhoneCommandContext): Promise<unknown> | void {
  const view = ctx.view();
  const id = textField(command.id);
  switch (command.type) {
    case "open":
      ctx.store.open(id, typeof command.line === "number" ? command.line : undefined);
      return;
    case "close":
      view?.contentDOM.blur();
      return ctx.store.flush();
    case "create":
      return ctx.store.create(groupField(command.group));
    case "voiceNote":
      return voiceCommand(ctx, command, false);
    case "voiceInsert":
      return voiceCommand(ctx, command, true);
    case "rename":
      ctx.store.rename(id, textField(command.name));
      return;
    case "delete":
      ctx.store.remove(id);
      return;
    case "pin":
      ctx.store.togglePin(id);
      return;
    case "move":
      ctx.store.moveTo(id, groupField(command.group));
      return;
    case "createGroup":
      ctx.store.createGroup(textField(command.name), groupField(command.group));
      return;
    case "renameGroup":
      ctx.store.renameGroup(textField(command.path), textField(command.name));
      return;
    case "deleteGroup":
      ctx.store.deleteGroup(textField(command.path));
      return;
    case "format": {
      if (!view) return;
      const name = textField(command.command);
      if (name === "table") {
        insertTable(view, {
          cols: Math.min(tableSize(command.cols), tableLimits.cols),
          rows: Math.min(tableSize(command.rows), tableLimits.rows),
        });
      } else if (Object.hasOwn(formatCommands, name)) {
        formatCommands[name as keyof typeof formatCommands](view);
        view.focus();
      }
      return;
    }
    case "color": {
      if (!view) return;
      const color = textField(command.color);
      setTextColor(view, isTextColorName(color) ? color : null);
      return;
    }
    case "function": {
      const name = textField(command.name);
      if (view && name !== "") insertFunctionCall(view, name);
      return;
    }
    case "files": {
      const files = phoneFiles(command.files);
      if (!view || files.length === 0) return;
      return pasteFiles(view, files, ctx.files);
    }
    case "focus":
      if (!view) return;
      view.focus();
      view.dispatch({ selection: EditorSelection.cursor(view.state.doc.length), scrollIntoView: true });
      return;
    case "keypad":
      setKeypad(ctx, command.on === true);
      return;
    case "type": {
      const text = textField(command.text);
      const input = focusedTableInput(ctx.document);
      if (input) typeIntoInput(input, text);
      else if (view) typeIntoEditor(view, text);
      return;
    }
    case "key": {
      const key = textField(command.key);
      const input = focusedTableInput(ctx.document);
      if (input) pressInputKey(input, key);
      else if (view) pressEditorKey(view, key);
      return;
    }
    case "blur":
      view?.contentDOM.blur();
      return;
    case "undo":
    case "redo":
      if (command.type === "undo") ctx.undo();
      else ctx.redo();
      ctx.refreshHistory();
      return;
    case "pref": {
      const next = applyPref(ctx.prefs(), command.key, command.value);
      if (next) ctx.setPrefs(next);
      return;
    }
    case "reports":
      ctx.setPrefs({ ...ctx.prefs(), sendErrorReports: command.send === true, errorReportsAsked: true });
      return;
    case "append": {
      const text = textField(command.text).trim();
      if (text === "") return;
      const prefs = ctx.prefs();
      const heading = prefs.quickDays ? dayHeading(ctx.now(), prefs.language) : null;
      return ctx.store.appendLine(INBOX_ID, text, heading);
    }
    case "tags":
      ctx.store.setTags(id, Array.isArray(command.tags) ? command.tags.filter((t) => typeof t === "string") : []);
      return;
    case "archive":
      ctx.store.setArchived(id, command.archived === true);
      return;
    case "search":
      ctx.setQuery(typeof command.query === "string" ? command.query : null);
      return;
    case "trash":
      return listTrash(ctx);
    case "restore": {
      const entry = ctx.trash()?.find((e) => e.key === command.key);
      if (!entry) return;
      return ctx.store.restore(entry).then(() => listTrash(ctx));
    }
    case "copy":
      return copyCommand(ctx, id, command.format);
    case "sort":
      ctx.setSort(phoneSort(command.sort));
      return;
    case "dismissError":
      ctx.store.dismissError();
      return;
    case "openUrl":
      return ctx.openUrl(textField(command.url));
    case "colors": {
      const root = ctx.document.documentElement;
      for (const [variable, color] of colorAssignments(command)) root.style.setProperty(variable, color);
      if (typeof command.dark === "boolean") root.setAttribute("data-theme", command.dark ? "dark" : "light");
      return;
    }
    case "accountCode": {
      const email = textField(command.email);
      return accountAnswer(
        ctx,
        ctx.cloud.requestCode(email),
        { type: "account", step: "codeSent", email },
        accountErrorText,
      );
    }
    case "accountVerify":
      return accountAnswer(
        ctx,
        ctx.cloud.verify(textField(command.email), textField(command.code)),
        { type: "account", step: "signedIn" },
        accountErrorText,
      );
    case "accountGoogle":
      return accountAnswer(
        ctx,
        ctx.cloud.google(textField(command.idToken), textField(command.nonce)),
        { type: "account", step: "signedIn" },
        (error) =>
          isAccountError(error) && error.code === "offline" ? accountErrorText(error) : texts().account.googleFailed,
      );
    case "accountSignOut":
      return ctx.cloud.signOut();
    case "syncNow":
      return ctx.cloud.sync();
    case "checkPlan":
      ctx.cloud.checkPlan(true).catch(() => undefined);
      return;
    default:
      return;
  }
}

function copyCommand(ctx: PhoneCommandContext, id: NoteId, format: unknown): void {
  const text = copyNoteText(
    ctx.store.latestText(id),
    ctx.env(),
    format === "table" ? "table" : "text",
    markdownToPlain,
  );
  ctx.event({ type: "copy", text });
}
