// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NameTakenError } from "../model/notes";
import type { NoteChannel } from "./noteChannel";
import { openNoteChannel } from "./noteChannel";
import type { Platform } from "./platformTypes";
import { createWebPlatform } from "./webPlatform";

const T0 = Date.UTC(2025, 2, 7, 14, 5, 9);
let web: Platform;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: T0, toFake: ["Date"] });
  web = createWebPlatform(null);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const items = () => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]));

/** Makes every write of a key with the prefix fail as a full storage does. */
function fillStorageFor(prefix: string) {
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    if (key.startsWith(prefix)) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    setItem.call(this, key, value);
  });
}

describe("notes in the page's local storage", () => {
  it("writes a note and its time under unprefixed keys and scans it back", async () => {
    await web.writeNote("Work/2025/Plan", "5 + 5");
    expect(items()).toEqual({ "note:Work/2025/Plan": "5 + 5", "note-time:Work/2025/Plan": String(T0) });
    expect(await web.readNote("Work/2025/Plan")).toBe("5 + 5");
    expect(await web.readNote("Missing")).toBeNull();
  });

  it("scans groups from group items and note folders with all their prefixes, once each", async () => {
    localStorage.setItem("note:a/b/c/Plan", "");
    localStorage.setItem("note:Top", "");
    localStorage.setItem("note-time:Top", "not a number");
    localStorage.setItem("group:a/b", "");
    localStorage.setItem("group:Empty", "");
    const scan = await web.scan();
    expect(scan.notes.sort((x, y) => (x.id < y.id ? -1 : 1))).toEqual([
      { id: "Top", modified: 0 },
      { id: "a/b/c/Plan", modified: 0 },
    ]);
    expect(scan.groups.sort()).toEqual(["Empty", "a", "a/b", "a/b/c"]);
  });

  it("renames a note, refusing a taken name and a missing source", async () => {
    await web.writeNote("Plan", "a");
    await web.writeNote("Work/Plan", "b");
    await expect(web.renameNote("Plan", "Work/Plan")).rejects.toEqual(new NameTakenError("note", "Plan"));
    await expect(web.renameNote("Nope", "Other")).rejects.toThrow('note "Nope" not found');
    await web.renameNote("Plan", "PLAN");
    expect(await web.readNote("PLAN")).toBe("a");
    expect(await web.readNote("Plan")).toBeNull();
  });

  it("keeps the note under its old name when the storage is full during a rename", async () => {
    await web.writeNote("Plan", "precious");
    fillStorageFor("note:");
    await expect(web.renameNote("Plan", "Renamed")).rejects.toThrow(/quota/);
    expect(await web.readNote("Plan")).toBe("precious");
  });

  it("trashes a group's notes one by one and removes its group items", async () => {
    await web.writeNote("Work/Plan", "a");
    await web.writeNote("Work/Sub/Deep", "b");
    await web.writeNote("Workshop/Keep", "c");
    await web.createGroup("Work/Empty");
    await web.trashGroup("Work");
    expect(Object.keys(items()).sort()).toEqual([
      "note-time:Workshop/Keep",
      "note:Workshop/Keep",
      `trash:Work/Plan:${T0}`,
      `trash:Work/Sub/Deep:${T0}`,
    ]);
  });

  it("keeps a note trashed twice within one millisecond as two entries", async () => {
    await web.writeNote("Plan", "first");
    await web.trashNote("Plan");
    await web.writeNote("Plan", "second");
    await web.trashNote("Plan");
    expect((await web.listTrash()).map((e) => [e.key, localStorage.getItem("trash:" + e.key)])).toEqual([
      [`Plan:${T0 + 1}`, "second"],
      [`Plan:${T0}`, "first"],
    ]);
  });

  it("lists trash entries from their keys, newest first, and restores one under a free name", async () => {
    localStorage.setItem("trash:Work/Plan:100", "old");
    localStorage.setItem("trash:Idea:300", "new");
    localStorage.setItem("trash:Broken:soon", "x");
    const entries = await web.listTrash();
    expect(entries).toEqual([
      { key: "Idea:300", name: "Idea", kind: "note", deleted: 300 },
      { key: "Work/Plan:100", name: "Plan", kind: "note", deleted: 100 },
      { key: "Broken:soon", name: "Broken", kind: "note", deleted: 0 },
    ]);
    await web.writeNote("Plan", "taken");
    await expect(web.restoreFromTrash(entries[1], "Plan")).rejects.toBeInstanceOf(NameTakenError);
    await web.restoreFromTrash(entries[1], "Plan 2");
    expect(await web.readNote("Plan 2")).toBe("old");
    expect(localStorage.getItem("trash:Work/Plan:100")).toBeNull();
  });

  it("renames a group with its notes, sub-groups and times, and refuses a taken group", async () => {
    localStorage.setItem("note:Work/Sub/Plan", "a");
    localStorage.setItem("note-time:Work/Sub/Plan", "42");
    localStorage.setItem("group:Work/Empty", "");
    localStorage.setItem("note:Other/x", "");
    await expect(web.renameGroup("Work", "Other")).rejects.toMatchObject({ what: "group", taken: "Other" });
    await web.renameGroup("Work", "Job");
    expect(items()).toMatchObject({
      "note:Job/Sub/Plan": "a",
      "note-time:Job/Sub/Plan": "42",
      "group:Job/Empty": "",
      "group:Job": "",
    });
    expect(Object.keys(items()).filter((k) => k.includes("Work"))).toEqual([]);
  });
});

describe("attachments, sync files and store values in the page", () => {
  it("stores an attachment as a data URL and hands it out as its URL", async () => {
    const path = await web.saveAttachment("Invoice (March).pdf", new Uint8Array([104, 105]));
    expect(path).toBe(".files/2025-03-07-14-05-09-Invoice-March-.pdf");
    expect(localStorage.getItem("file:" + path)).toBe("data:application/octet-stream;base64,aGk=");
    expect(await web.attachmentUrl(path)).toBe("data:application/octet-stream;base64,aGk=");
    expect(await web.attachmentUrl(".files/missing.png")).toBe("");
  });

  it("gives a second attachment of the same name in the same second a name of its own", async () => {
    const first = await web.saveAttachment("image.png", new Uint8Array([1]));
    const second = await web.saveAttachment("image.png", new Uint8Array([2]));
    expect(second).toBe(".files/2025-03-07-14-05-09-image-2.png");
    expect(localStorage.getItem("file:" + first)).not.toBe(localStorage.getItem("file:" + second));
  });

  it("rejects an attachment when the storage is full instead of giving a path to nothing", async () => {
    fillStorageFor("file:");
    await expect(web.saveAttachment("big.png", new Uint8Array(10))).rejects.toThrow(/quota/);
    expect(Object.keys(items())).toEqual([]);
  });

  it("shows a viewable attachment from an object URL of its own type in a new browsing context", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const made: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => `blob:${made.push(blob as Blob)}`);
    const text = await web.saveAttachment("a.txt", new Uint8Array([65]));
    const picture = await web.saveAttachment("b.PNG", new Uint8Array([1, 2]));
    await web.openAttachment(".files/missing.txt");
    await web.openAttachment(text);
    await web.openAttachment(picture);
    expect(open.mock.calls).toEqual([
      ["blob:1", "_blank", "noopener"],
      ["blob:2", "_blank", "noopener"],
    ]);
    expect(made.map((b) => [b.type, b.size])).toEqual([
      ["text/plain;charset=utf-8", 1],
      ["image/png", 2],
    ]);
  });

  it.each(["page.html", "drawing.svg", "script.js", "archive.zip", "noextension"])(
    "only downloads %s under its stored name, untyped",
    async (name) => {
      const open = vi.spyOn(window, "open").mockReturnValue(null);
      const made: Blob[] = [];
      vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => `blob:${made.push(blob as Blob)}`);
      const clicked: HTMLAnchorElement[] = [];
      vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
        clicked.push(this);
      });
      const path = await web.saveAttachment(name, new TextEncoder().encode("<script>alert(1)</script>"));
      await web.openAttachment(path);
      expect(open).not.toHaveBeenCalled();
      expect(made.map((b) => b.type)).toEqual(["application/octet-stream"]);
      expect(clicked.map((a) => [a.download, a.href])).toEqual([[path.slice(".files/".length), "blob:1"]]);
    },
  );

  it("keeps sync files as base64 and store values as text, secret or not", async () => {
    const bytes = new Uint8Array(70_000).map((_, i) => i % 256);
    await web.writeSyncFile("docs/abc.yjs", bytes);
    expect(await web.readSyncFile("docs/abc.yjs")).toEqual(bytes);
    expect(await web.readSyncFile("ids.json")).toBeNull();
    await web.storeSet("sync-session", "s", true);
    expect(localStorage.getItem("sync:store:sync-session")).toBe("s");
    expect(await web.storeGet("sync-session", false)).toBe("s");
    await web.storeSet("sync-session", null, true);
    expect(await web.storeGet("sync-session", true)).toBeNull();
  });
});

describe("the web page's host operations", () => {
  it("declares the 55 members in their order", () => {
    expect(Object.keys(web)).toEqual([
      "name",
      "os",
      "windowKind",
      "scan",
      "readNote",
      "writeNote",
      "renameNote",
      "trashNote",
      "createGroup",
      "renameGroup",
      "trashGroup",
      "storeGet",
      "storeSet",
      "readSyncFile",
      "writeSyncFile",
      "saveAttachment",
      "attachmentUrl",
      "openAttachment",
      "showPreview",
      "previewRequest",
      "onPreviewRequest",
      "listTrash",
      "restoreFromTrash",
      "storage",
      "session",
      "loadRates",
      "copyText",
      "clipboardImage",
      "openUrl",
      "notifyNoteChanged",
      "onNoteChanged",
      "onOpenSettings",
      "onWindowMoved",
      "onOpenWhatsNew",
      "appVersion",
      "onOpenURL",
      "onCheckForUpdates",
      "checkForUpdate",
      "canUninstall",
      "googleListen",
      "onGoogleCode",
      "voice",
      "cloudStt",
      "onUninstallRequested",
      "uninstall",
      "finishUninstall",
      "hideWindow",
      "setZoom",
      "setWindowTheme",
      "setTrayVisible",
      "windowFrame",
      "placeWindow",
      "setAlwaysOnTop",
      "setMenuLabels",
      "setQuickShortcut",
      "holdKeyboard",
    ]);
  });

  it("has no host: no preview window, version, update, frame, sign-in, voice or uninstall", async () => {
    expect(web.name).toBe("web");
    expect(await web.showPreview({ images: [], index: 0 })).toBe(false);
    expect(await web.previewRequest()).toBeNull();
    expect(await web.appVersion()).toBeNull();
    expect(await web.checkForUpdate(true)).toBeNull();
    expect(await web.windowFrame()).toBeNull();
    expect([web.googleListen, web.voice, web.cloudStt, web.canUninstall]).toEqual([null, null, null, false]);
    for (const keepData of [true, false]) {
      await expect(web.uninstall(keepData)).rejects.toThrow("A web page cannot uninstall itself");
    }
  });

  it("zooms the page's root element by the factor", async () => {
    await web.setZoom(1.15);
    expect(document.documentElement.style.zoom).toBe("1.15");
  });

  it("opens links in a new browsing context without opener", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await web.openUrl("https://example.org/");
    expect(open).toHaveBeenCalledWith("https://example.org/", "_blank", "noopener");
  });

  it("passes note ids over its channel to the other tabs", async () => {
    const sent: string[] = [];
    let deliver: (id: string) => void = () => {};
    const channel: NoteChannel = { post: (id) => sent.push(id), listen: (cb) => ((deliver = cb), () => {}) };
    const tab = createWebPlatform(channel);
    const heard = vi.fn();
    tab.onNoteChanged(heard);
    await tab.notifyNoteChanged("Inbox");
    deliver("Other");
    expect(sent).toEqual(["Inbox"]);
    expect(heard.mock.calls).toEqual([["Other"]]);
  });
});

describe("the broadcast channel between tabs", () => {
  it("reaches the other tab and not the sender, until the listener is removed", async () => {
    vi.useRealTimers();
    const name = "quillet-test-" + Math.random();
    const [a, b] = [openNoteChannel(name)!, openNoteChannel(name)!];
    const [heardA, heardB] = [vi.fn(), vi.fn()];
    a.listen(heardA);
    const stopB = b.listen(heardB);
    a.post("Work/Plan");
    await vi.waitFor(() => expect(heardB).toHaveBeenCalledWith("Work/Plan"));
    stopB();
    a.post("Second");
    b.post("From B");
    await vi.waitFor(() => expect(heardA).toHaveBeenCalledWith("From B"));
    expect(heardA.mock.calls).toEqual([["From B"]]);
    expect(heardB.mock.calls).toEqual([["Work/Plan"]]);
  });
});
