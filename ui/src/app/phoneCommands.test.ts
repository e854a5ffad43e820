// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { closeBrackets } from "@codemirror/autocomplete";
import { history, undoDepth } from "@codemirror/commands";
import { env } from "../calc/testing";
import { INBOX_ID } from "../model/notes/ids";
import { defaultPrefs, type Prefs } from "../model/settings/prefs";
import { setUiLanguage } from "../model/settings/language";
import type { TrashEntry } from "../model/notes/trash";
import { initialCloudState, AccountError } from "../account";
import {
  runPhoneCommand,
  typeIntoEditor,
  pressEditorKey,
  type PhoneCommandContext,
  type PhoneEvent,
} from "./phoneCommands";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function context(change: Partial<PhoneCommandContext> = {}) {
  const events: PhoneEvent[] = [];
  let prefs: Prefs = { ...defaultPrefs(), language: "en", quickDays: false };
  let trash: TrashEntry[] | null = null;
  const calls: unknown[][] = [];
  const record =
    (name: string, result?: unknown) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
      return result;
    };
  const ctx: PhoneCommandContext = {
    store: {
      open: record("open"),
      flush: record("flush", Promise.resolve()),
      create: record("create", Promise.resolve("x")),
      rename: record("rename"),
      remove: record("remove"),
      togglePin: record("togglePin"),
      moveTo: record("moveTo"),
      createGroup: record("createGroup"),
      renameGroup: record("renameGroup"),
      deleteGroup: record("deleteGroup"),
      appendLine: record("appendLine", Promise.resolve()),
      setTags: record("setTags"),
      setArchived: record("setArchived"),
      restore: record("restore", Promise.resolve()),
      listTrash: record("listTrash", Promise.resolve([{ key: "a 1", name: "a", kind: "note", deleted: 1 }])),
      latestText: () => "**Sum** 2+2",
      dismissError: record("dismissError"),
    } as PhoneCommandContext["store"],
    view: () => null,
    undo: record("undo"),
    redo: record("redo"),
    refreshHistory: record("refreshHistory"),
    files: { save: async (name: string) => `.files/${name}` },
    env: () => env(),
    prefs: () => prefs,
    setPrefs: (next) => {
      prefs = next;
    },
    setSort: record("setSort"),
    setQuery: record("setQuery"),
    trash: () => trash,
    setTrash: (list) => {
      trash = list;
    },
    setKeypad: record("setKeypad"),
    event: (e) => events.push(e),
    cloud: {
      now: () => initialCloudState,
      requestCode: async () => undefined,
      verify: async () => {
        throw new AccountError("bad_code");
      },
      google: async () => {
        throw new AccountError("offline");
      },
      signOut: async () => undefined,
      sync: async () => undefined,
      checkPlan: async () => {
        throw new Error("plan");
      },
      dictate: async () => ({ text: "heard" }),
    },
    openUrl: async () => undefined,
    document,
    now: () => new Date(2026, 2, 15, 10, 30),
    ...change,
  };
  const send = (command: object) => runPhoneCommand(command, ctx);
  return { ctx, events, calls, send, prefs: () => prefs, trash: () => trash };
}

let log: { mock: { calls: unknown[][] } };
beforeEach(() => {
  setUiLanguage("en");
  log = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  document.documentElement.removeAttribute("style");
  document.documentElement.removeAttribute("data-theme");
});

describe("runPhoneCommand", () => {
  it("reads fields that are not text as empty and a group only when it is non-empty text", () => {
    const { send, calls } = context();
    send({ type: "create", group: "" });
    send({ type: "create", group: 5 });
    send({ type: "create", group: "Work" });
    send({ type: "rename", id: 3, name: "x" });
    send({ type: "nothing" });
    send([{ type: "create" }]);
    expect(calls).toEqual([
      ["create", null],
      ["create", null],
      ["create", "Work"],
      ["rename", "", "x"],
    ]);
  });

  it("logs the failures of asynchronous commands as 'shell command:' instead of leaving them unhandled", async () => {
    const full = new DOMException("quota", "QuotaExceededError");
    const { send, ctx } = context();
    ctx.store.appendLine = () => Promise.reject(full);
    ctx.store.listTrash = () => Promise.reject(new Error("trash"));
    ctx.cloud.signOut = () => Promise.reject(new Error("out"));
    const view = new EditorView({ state: EditorState.create({ doc: "" }), parent: document.body });
    ctx.view = () => view;
    ctx.files = { save: () => Promise.reject(full) };
    send({ type: "append", text: "x" });
    send({ type: "trash" });
    send({ type: "accountSignOut" });
    send({ type: "files", files: [{ name: "a.png", type: "image/png", data: "AAAA" }] });
    send({ type: "checkPlan" });
    await flush();
    expect(log.mock.calls.map((c) => [c[0], (c[1] as Error).message]).sort()).toEqual([
      ["shell command:", "out"],
      ["shell command:", "quota"],
      ["shell command:", "quota"],
      ["shell command:", "trash"],
    ]);
    view.destroy();
  });

  it("appends trimmed text to the Inbox, under the day heading with quickDays, and nothing when blank", async () => {
    const { send, calls, ctx } = context();
    send({ type: "append", text: "   " });
    send({ type: "append", text: 7 });
    send({ type: "append", text: "  milk 3 " });
    ctx.setPrefs({ ...ctx.prefs(), quickDays: true });
    send({ type: "append", text: "eggs" });
    expect(calls).toEqual([
      ["appendLine", INBOX_ID, "milk 3", null],
      ["appendLine", INBOX_ID, "eggs", "Sun, March 15"],
    ]);
  });

  it("lists the trash, restores only an entry of the last listing, then lists again", async () => {
    const { send, calls, trash } = context();
    send({ type: "restore", key: "a 1" });
    expect(calls).toEqual([]);
    send({ type: "trash" });
    await flush();
    expect(trash()).toHaveLength(1);
    send({ type: "restore", key: "other" });
    send({ type: "restore", key: "a 1" });
    await flush();
    expect(calls.map((c) => c[0])).toEqual(["listTrash", "restore", "listTrash"]);
  });

  it("answers account commands with account events", async () => {
    const { send, events } = context();
    send({ type: "accountCode", email: "a@b.c" });
    send({ type: "accountVerify", email: "a@b.c", code: "1" });
    send({ type: "accountGoogle", idToken: "t", nonce: "n" });
    await flush();
    expect(events).toEqual([
      { type: "account", step: "codeSent", email: "a@b.c" },
      { type: "account", step: "failed", text: expect.any(String) },
      { type: "account", step: "failed", text: expect.stringMatching(/connection|server|offline/i) },
    ]);
    const other = context();
    other.ctx.cloud.google = () => Promise.reject(new Error("boom"));
    other.send({ type: "accountGoogle" });
    await flush();
    expect(other.events).toEqual(
      [{ type: "account", step: "failed", text: "Couldn’t sign in with Google." }].map((e) => ({
        ...e,
        text: expect.any(String),
      })),
    );
    expect(log).not.toHaveBeenCalled();
  });

  it("changes preferences only with valid values and sets sort, search and reports", () => {
    const { send, prefs, calls } = context();
    send({ type: "pref", key: "zoom", value: 115 });
    send({ type: "pref", key: "zoom", value: "120" });
    send({ type: "pref", key: "decimals", value: "auto" });
    send({ type: "reports", send: true });
    send({ type: "sort", sort: "size" });
    send({ type: "search", query: 5 });
    expect(prefs()).toMatchObject({ zoom: 115, decimals: null, sendErrorReports: true, errorReportsAsked: true });
    expect(calls).toEqual([
      ["setSort", "manual"],
      ["setQuery", null],
    ]);
  });

  it("sets only the valid colour variables and the theme from `dark`", () => {
    const { send } = context();
    const root = document.documentElement;
    send({ type: "colors", bg: "#12345", fg: "#A1B2C3", accent: "#a1b2c3ff", dark: true });
    expect(root.style.getPropertyValue("--bg")).toBe("");
    expect(root.style.getPropertyValue("--fg")).toBe("#A1B2C3");
    expect(root.style.getPropertyValue("--accent")).toBe("#a1b2c3ff");
    expect(root.dataset.theme).toBe("dark");
    send({ type: "colors", dark: "no" });
    expect(root.dataset.theme).toBe("dark");
  });

  it("copies the note's latest text as the event 'copy'", () => {
    const { send, events } = context();
    send({ type: "copy", id: "n" });
    expect(events).toEqual([{ type: "copy", text: "Sum 2+2" }]);
  });

  it("re-reads the undo flags after undo and redo", () => {
    const { send, calls } = context();
    send({ type: "undo" });
    send({ type: "redo" });
    expect(calls.map((c) => c[0])).toEqual(["undo", "refreshHistory", "redo", "refreshHistory"]);
  });

  describe("voice", () => {
    it.each(["../x.wav", "a/b.wav", "clip.mp3", "", 4])("ignores the file name %j", async (file) => {
      const { send, calls, events } = context();
      send({ type: "voiceNote", file, text: "t" });
      await flush();
      expect(calls).toEqual([]);
      expect(events).toEqual([]);
    });

    it("makes a voice note from the host's text without cloud rights", async () => {
      const { send, calls } = context();
      send({ type: "voiceNote", file: "rec_1.wav", text: "buy milk", group: "Voice" });
      await flush();
      expect(calls).toHaveLength(1);
      const [, group, options] = calls[0] as [string, string, { name: string; text: string }];
      expect(group).toBe("Voice");
      expect(options.text).toContain(".files/rec_1.wav");
      expect(options.text).toContain("Buy milk");
    });

    it("uses the cloud's text, and tells of a cloud failure while keeping the host's text", async () => {
      const rights = { ...initialCloudState, rights: { sync: false, dictation: true } };
      const ok = context();
      ok.ctx.cloud.now = () => rights;
      ok.send({ type: "voiceNote", file: "a.wav", text: "local" });
      await flush();
      expect((ok.calls[0][2] as { text: string }).text).toContain("Heard");

      const m4a = context();
      m4a.ctx.cloud.now = () => rights;
      m4a.send({ type: "voiceNote", file: "a.m4a", text: "local" });
      await flush();
      expect(m4a.events).toEqual([{ type: "notice", text: expect.stringContaining("couldn’t be read") }]);
      expect((m4a.calls[0][2] as { text: string }).text).toContain("Local");
    });
  });
});

describe("typing into the editor", () => {
  function editor(doc = "") {
    const view = new EditorView({
      state: EditorState.create({ doc, extensions: [closeBrackets(), history()] }),
      parent: document.body,
    });
    view.dispatch({ selection: { anchor: doc.length } });
    return view;
  }

  it("goes through the input handlers, so a bracket gets its pair", () => {
    const view = editor();
    typeIntoEditor(view, "2+(");
    expect(view.state.doc.toString()).toBe("2+()");
    expect(view.state.selection.main.head).toBe(3);
    expect(undoDepth(view.state)).toBeGreaterThan(0);
    view.destroy();
  });

  it("presses Backspace, Enter and the arrows; other keys do nothing", () => {
    const view = editor("ab");
    pressEditorKey(view, "Backspace");
    pressEditorKey(view, "Enter");
    pressEditorKey(view, "ArrowLeft");
    pressEditorKey(view, "Delete");
    typeIntoEditor(view, "x");
    expect(view.state.doc.toString()).toBe("ax\n");
    view.destroy();
  });
});
