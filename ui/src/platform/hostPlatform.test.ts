import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "./fakeShell.testing";
import { createHostPlatform } from "./hostPlatform";
import type { Platform } from "./platformTypes";
import { en } from "../model/settings/texts/en";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function host(label = "main") {
  const shell = new FakeShell(label);
  return { shell, platform: createHostPlatform(shell, { recording: true, uninstall: true }) };
}

afterEach(() => vi.unstubAllGlobals());

describe("host commands", () => {
  const frame = { x: 10, y: 20, w: 900, h: 640 };
  const place = { kind: "side" as const, side: "left", width: 360 };
  const labels = en.menu;
  const chooser = en.fileChooser;
  const sttArgs = {
    source: "cache",
    name: "1.wav",
    url: "wss://stt",
    key: "k",
    model: "m",
    maxSeconds: 60,
    languages: ["en", "ru"],
  };
  it.each<[string, (p: Platform) => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ["storeGet", (p) => p.storeGet("sync-session", true), "store_get", { key: "sync-session", secret: true }],
    ["storeSet", (p) => p.storeSet("k", "v", false), "store_set", { key: "k", value: "v", secret: false }],
    ["storeSet null", (p) => p.storeSet("k", null, true), "store_set", { key: "k", value: null, secret: true }],
    [
      "showPreview",
      (p) => p.showPreview({ images: [], index: 0 }),
      "show_preview",
      { payload: { images: [], index: 0 } },
    ],
    ["previewRequest", (p) => p.previewRequest(), "preview_payload", undefined],
    ["openUrl", (p) => p.openUrl("https://example.org"), "opener|open_url", { url: "https://example.org" }],
    ["appVersion", (p) => p.appVersion(), "app|version", undefined],
    ["googleListen", (p) => p.googleListen!("T", "X"), "google_listen", { title: "T", text: "X" }],
    ["cloudStt", (p) => p.cloudStt!(sttArgs), "cloud_stt", sttArgs],
    ["voice.start", (p) => p.voice!.start("ru", true), "voice_start", { language: "ru", keepPcm: true }],
    ["voice.cancel", (p) => p.voice!.cancel(), "voice_cancel", undefined],
    ["uninstall", (p) => p.uninstall(true), "uninstall_app", { keepData: true }],
    ["finishUninstall", (p) => p.finishUninstall(), "finish_uninstall", undefined],
    ["hideWindow", (p) => p.hideWindow(), "window|hide", undefined],
    ["setZoom", (p) => p.setZoom(1.15), "webview|set_zoom", { factor: 1.15 }],
    ["setWindowTheme", (p) => p.setWindowTheme(null), "window|set_theme", { theme: null }],
    ["setTrayVisible", (p) => p.setTrayVisible(false), "set_tray_visible", { visible: false }],
    ["windowFrame", (p) => p.windowFrame(), "window_frame", undefined],
    ["placeWindow", (p) => p.placeWindow(place), "place_window", { place }],
    ["setAlwaysOnTop", (p) => p.setAlwaysOnTop(true), "set_on_top", { on: true }],
    ["setMenuLabels", (p) => p.setMenuLabels(labels), "set_menu_labels", { labels }],
    [
      "setMenuLabels with the file chooser's texts",
      (p) => p.setMenuLabels(labels, chooser),
      "set_menu_labels",
      { labels, fileChooser: chooser },
    ],
    ["setQuickShortcut", (p) => p.setQuickShortcut(""), "set_quick_shortcut", { accelerator: "" }],
    ["holdKeyboard", (p) => p.holdKeyboard(true), "window|grab_keyboard", undefined],
    ["holdKeyboard", (p) => p.holdKeyboard(false), "window|ungrab_keyboard", undefined],
    ["checkForUpdate", (p) => p.checkForUpdate(true), "updater|check", undefined],
  ])("%s calls %s with its argument keys", async (_, call, cmd, args) => {
    const { shell, platform } = host();
    shell.answers.set("uninstall_app", () => ({ place: "installed", notRemoved: [] }));
    shell.answers.set("window_frame", () => frame);
    await call(platform);
    expect(shell.calls).toEqual([{ cmd, args }]);
  });

  it.each<[string, (p: Platform) => Promise<unknown>, string]>([
    ["setAlwaysOnTop", (p) => p.setAlwaysOnTop(true), "set_on_top"],
    ["setQuickShortcut", (p) => p.setQuickShortcut("Mod+Shift+K"), "set_quick_shortcut"],
    ["storeGet", (p) => p.storeGet("1bad", false), "store_get"],
    ["uninstall", (p) => p.uninstall(false), "uninstall_app"],
    ["voice.start", (p) => p.voice!.start("en", false), "voice_start"],
  ])("%s rejects with the host's bare failure text", async (_, call, cmd) => {
    const { shell, platform } = host("quick");
    shell.answers.set(cmd, () => {
      throw "only the notes window";
    });
    await expect(call(platform)).rejects.toBe("only the notes window");
  });

  it("resolves the commands without a value and gives the frame, or null on any failure", async () => {
    const { shell, platform } = host();
    shell.answers.set("window_frame", () => frame);
    expect(await platform.setTrayVisible(true)).toBeUndefined();
    expect(await platform.windowFrame()).toEqual(frame);
    shell.answers.set("window_frame", () => {
      throw "no main window";
    });
    expect(await platform.windowFrame()).toBeNull();
  });

  it("turns the recording's base64 into bytes", async () => {
    const { shell, platform } = host();
    shell.answers.set("voice_stop", () => ({ text: "hi", data: btoa("\x00\x01\xff"), pcm: null }));
    expect(await platform.voice!.stop()).toEqual({ text: "hi", data: new Uint8Array([0, 1, 255]), pcm: null });
  });

  it.each([
    [true, { version: "0.7.0", notes: "ру", notesEn: "en" }, "en"],
    [false, { version: "0.7.0", notes: "ру", notesEn: "en" }, "ру"],
    [true, { version: "0.7.0", notes: "ру", notesEn: null }, "ру"],
    [true, { version: "0.7.0", notes: null, notesEn: null }, ""],
  ])("update notes with english=%s from %j are %j", async (english, found, notes) => {
    const { shell, platform } = host();
    shell.answers.set("updater|check", () => found);
    const update = await platform.checkForUpdate(english);
    expect(update).toMatchObject({ version: "0.7.0", notes });
    await update!.install();
    expect(shell.commands().slice(-2)).toEqual(["updater|install", "process|restart"]);
  });

  it("finds no update when the updater reports none", async () => {
    const { platform } = host();
    expect(await platform.checkForUpdate(false)).toBeNull();
  });
});

describe("uninstall in the host", () => {
  function storageStub() {
    const clear = vi.fn();
    vi.stubGlobal("localStorage", { clear, getItem: () => null, setItem: vi.fn() });
    vi.stubGlobal("sessionStorage", { clear, getItem: () => null, setItem: vi.fn() });
    return clear;
  }

  it.each([
    [true, "installed", 0],
    [false, "notInstalled", 0],
    [false, "diskImage", 2],
  ])("keepData=%s, place %s clears %i storage areas", async (keepData, place, cleared) => {
    vi.resetModules();
    const { createHostPlatform: fresh } = await import("./hostPlatform");
    const clear = storageStub();
    const shell = new FakeShell();
    shell.answers.set("uninstall_app", () => ({ place, notRemoved: [] }));
    const platform = fresh(shell);
    expect(await platform.uninstall(keepData)).toMatchObject({ place });
    expect(clear).toHaveBeenCalledTimes(cleared);
    // After data removal no later write may bring data back.
    platform.storage.set("prefs", 1);
    expect((globalThis.localStorage.setItem as ReturnType<typeof vi.fn>).mock.calls.length).toBe(cleared ? 0 : 1);
  });
});

describe("subscriptions", () => {
  it.each<[string, (p: Platform, cb: (...a: unknown[]) => void) => () => void, string, unknown, unknown[]]>([
    ["onNoteChanged", (p, cb) => p.onNoteChanged(cb), "note-changed", "Work/Plan", ["Work/Plan"]],
    ["onOpenSettings", (p, cb) => p.onOpenSettings(cb), "open-settings", null, []],
    ["onOpenWhatsNew", (p, cb) => p.onOpenWhatsNew(cb), "open-whats-new", null, []],
    ["onCheckForUpdates", (p, cb) => p.onCheckForUpdates(cb), "check-updates", null, []],
    ["onUninstallRequested", (p, cb) => p.onUninstallRequested(cb), "uninstall", null, []],
    [
      "onPreviewRequest",
      (p, cb) => p.onPreviewRequest(cb),
      "preview-open",
      { images: [], index: 0 },
      [{ images: [], index: 0 }],
    ],
    [
      "onGoogleCode",
      (p, cb) => p.onGoogleCode(cb),
      "google-code",
      { code: "c", error: null },
      [{ code: "c", error: null }],
    ],
    ["voice.onText", (p, cb) => p.voice!.onText(cb), "voice-text", "hello", ["hello"]],
    ["voice.onLevel", (p, cb) => p.voice!.onLevel(cb), "voice-level", 0.5, [0.5]],
  ])("%s listens to %s and passes what the callback expects", async (_, on, event, payload, args) => {
    const { shell, platform } = host();
    const callback = vi.fn();
    on(platform, callback);
    shell.send(event, payload);
    expect(shell.listeners.map((l) => l.event)).toEqual([event]);
    expect(callback.mock.calls).toEqual([args]);
  });

  it.each<[string, (p: Platform, cb: (...a: unknown[]) => void) => () => void, string, unknown]>([
    ["onNoteChanged", (p, cb) => p.onNoteChanged(cb), "note-changed", "Inbox"],
    ["voice.onText", (p, cb) => p.voice!.onText(cb), "voice-text", "hello"],
    ["voice.onLevel", (p, cb) => p.voice!.onLevel(cb), "voice-level", 0.4],
  ])(
    "%s ends a subscription that the host has not confirmed yet, once it is confirmed",
    async (_, on, event, payload) => {
      const { shell, platform } = host();
      shell.autoConfirm = false;
      const callback = vi.fn();
      const unsubscribe = on(platform, callback);
      unsubscribe();
      shell.send(event, payload);
      expect(callback).not.toHaveBeenCalled();
      expect(shell.listeners[0].removed).toBe(false);
      shell.listeners[0].confirm();
      await flush();
      expect(shell.listeners[0].removed).toBe(true);
    },
  );

  it("keeps separate subscriptions side by side and ends only the one asked", async () => {
    const { shell, platform } = host();
    const first = vi.fn();
    const second = vi.fn();
    const endFirst = platform.onOpenSettings(first);
    platform.onOpenSettings(second);
    endFirst();
    endFirst();
    await flush();
    shell.send("open-settings", null);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("follows the current window's moves and resizes and ends both at once", async () => {
    const { shell, platform } = host("main");
    const callback = vi.fn();
    const unsubscribe = platform.onWindowMoved(callback);
    expect(shell.listeners.map((l) => [l.event, l.target])).toEqual([
      ["window:moved", "main"],
      ["window:resized", "main"],
    ]);
    shell.send("window:moved", null);
    shell.send("window:resized", null);
    shell.send("window:moved", null, "quick");
    expect(callback).toHaveBeenCalledTimes(2);
    unsubscribe();
    await flush();
    expect(shell.listeners.every((l) => l.removed)).toBe(true);
  });

  it.each(["quick", "preview"])("never asks for the uninstall event in the %s window", (label) => {
    const { shell, platform } = host(label);
    const callback = vi.fn();
    platform.onUninstallRequested(callback)();
    shell.send("uninstall", null, "main");
    expect(shell.listeners).toEqual([]);
    expect(callback).not.toHaveBeenCalled();
  });

  it("listens to the uninstall event of the notes window only", () => {
    const { shell, platform } = host("main");
    platform.onUninstallRequested(() => {});
    expect(shell.listeners[0].target).toBe("main");
  });

  it("sends note-changed to every window with the id", async () => {
    const { shell, platform } = host("quick");
    await platform.notifyNoteChanged("Входящие");
    expect(shell.emitted).toEqual([{ event: "note-changed", payload: "Входящие" }]);
  });

  it("gives the start-up URLs with atStart true and later ones with false", async () => {
    const { shell, platform } = host();
    shell.answers.set("deep_link|get_current", () => ["quillet://a", "quillet://b"]);
    const seen: [string, boolean][] = [];
    platform.onOpenURL((url, atStart) => seen.push([url, atStart]));
    await flush();
    shell.send("deep-link://new-url", ["quillet://c"]);
    expect(seen).toEqual([
      ["quillet://a", true],
      ["quillet://b", true],
      ["quillet://c", false],
    ]);
  });

  it("calls back with nothing once ended, start-up URLs included", async () => {
    const { shell, platform } = host();
    shell.answers.set("deep_link|get_current", () => ["quillet://a"]);
    const callback = vi.fn();
    platform.onOpenURL(callback)();
    await flush();
    shell.send("deep-link://new-url", ["quillet://b"]);
    expect(callback).not.toHaveBeenCalled();
  });

  it("drops a failed or empty start-up query", async () => {
    const { shell, platform } = host();
    shell.answers.set("deep_link|get_current", () => {
      throw "not available";
    });
    const callback = vi.fn();
    platform.onOpenURL(callback);
    await flush();
    expect(callback).not.toHaveBeenCalled();
  });
});

describe("host identity", () => {
  it.each([
    ["main", "main"],
    ["quick", "quick"],
    ["preview", "preview"],
    ["other", "main"],
  ])("window label %s is the %s window", (label, kind) => {
    expect(host(label).platform.windowKind()).toBe(kind);
  });

  it("offers voice and uninstall only where the host has them", () => {
    const bare = createHostPlatform(new FakeShell("main"), { recording: false, uninstall: false });
    expect([bare.voice, bare.canUninstall]).toEqual([null, false]);
  });

  it("is not the web page and offers voice and uninstall", () => {
    const { platform } = host();
    expect(platform.name).not.toBe("web");
    expect(platform.canUninstall).toBe(true);
    expect(platform.voice).not.toBeNull();
    expect(platform.googleListen).not.toBeNull();
    expect(platform.cloudStt).not.toBeNull();
  });
});
