import type { Unsubscribe } from "./bridge";
import type { JsonStorage } from "../model/settings/jsonStorage";
import type { OsWord } from "./os";
import type { WindowKind } from "./windowKind";
import type { ExchangeRates } from "../calc/rates";
import type { GroupPath, NoteId, ScanResult, TrashEntry } from "../model/notes";

export type { ExchangeRates, GroupPath, NoteId, ScanResult, TrashEntry };

export interface PreviewImage {
  path: string;
  name: string;
}

export interface PreviewPayload {
  images: PreviewImage[];
  index: number;
}

/** A window frame in logical pixels: outer top-left corner and content size. */
export interface Frame {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type Place = { kind: "frame"; frame: Frame } | { kind: "side"; side: string; width: number };

import type { MenuLabels } from "../model/settings/menuLabels";

export type { MenuLabels };

/** The title and button texts of the host's file chooser, in the interface language. */
export type FileChooserLabels = { title: string; cancel: string; accept: string };

export interface VoiceStopResult {
  text: string;
  /** The recording's bytes. */
  data: Uint8Array;
  /** File name of the 16 kHz copy, or null. */
  pcm: string | null;
}

export interface VoiceBridge {
  start(language: string, keepPcm: boolean): Promise<boolean>;
  stop(): Promise<VoiceStopResult>;
  cancel(): Promise<null>;
  onText(callback: (text: string) => void): Unsubscribe;
  onLevel(callback: (level: number) => void): Unsubscribe;
}

export interface CloudSttArgs {
  source: string;
  name: string;
  url: string;
  key: string;
  model: string;
  maxSeconds: number;
  languages: string[];
}

export interface CloudSttResult {
  text: string;
  seconds: number;
  error: string | null;
}

export interface UpdateHandle {
  version: string;
  notes: string;
  /** Downloads and installs the update, then restarts the app. */
  install(): Promise<void>;
}

export interface GoogleCodePayload {
  code: string | null;
  error: string | null;
}

export interface UninstallOutcome {
  place: "notInstalled" | "diskImage" | "translocated" | "installed";
  bundleFound: boolean;
  appTrashed: boolean;
  revealed: boolean;
  notRemoved: string[];
}

/** The web UI's one interface to its host; members in declaration order of both implementations. */
export interface Platform {
  readonly name: string;
  readonly os: OsWord;
  windowKind(): WindowKind;
  scan(): Promise<ScanResult>;
  readNote(id: NoteId): Promise<string | null>;
  writeNote(id: NoteId, text: string): Promise<void>;
  renameNote(from: NoteId, to: NoteId): Promise<void>;
  trashNote(id: NoteId): Promise<void>;
  createGroup(path: GroupPath): Promise<void>;
  renameGroup(from: GroupPath, to: GroupPath): Promise<void>;
  trashGroup(path: GroupPath): Promise<void>;
  storeGet(key: string, secret: boolean): Promise<string | null>;
  storeSet(key: string, value: string | null, secret: boolean): Promise<void>;
  readSyncFile(name: string): Promise<Uint8Array | null>;
  writeSyncFile(name: string, bytes: Uint8Array): Promise<void>;
  saveAttachment(name: string, bytes: Uint8Array): Promise<string>;
  attachmentUrl(path: string): Promise<string>;
  openAttachment(path: string): Promise<void>;
  showPreview(payload: PreviewPayload): Promise<boolean>;
  previewRequest(): Promise<PreviewPayload | null>;
  onPreviewRequest(callback: (payload: PreviewPayload) => void): Unsubscribe;
  listTrash(): Promise<TrashEntry[]>;
  restoreFromTrash(entry: TrashEntry, name: string): Promise<void>;
  readonly storage: JsonStorage;
  readonly session: JsonStorage;
  loadRates(): Promise<ExchangeRates | null>;
  copyText(text: string): Promise<void>;
  /**
   * The picture on the system clipboard as PNG bytes, or null when it holds none: for hosts whose
   * page sees no file in a paste of a picture. Null where the page gets pictures as files.
   */
  readonly clipboardImage: (() => Promise<Uint8Array | null>) | null;
  openUrl(url: string): Promise<void>;
  notifyNoteChanged(id: NoteId): Promise<void>;
  onNoteChanged(callback: (id: NoteId) => void): Unsubscribe;
  onOpenSettings(callback: () => void): Unsubscribe;
  onWindowMoved(callback: () => void): Unsubscribe;
  onOpenWhatsNew(callback: () => void): Unsubscribe;
  appVersion(): Promise<string | null>;
  onOpenURL(callback: (url: string, atStart: boolean) => void): Unsubscribe;
  onCheckForUpdates(callback: () => void): Unsubscribe;
  checkForUpdate(english: boolean): Promise<UpdateHandle | null>;
  readonly canUninstall: boolean;
  readonly googleListen: ((title: string, text: string) => Promise<number>) | null;
  onGoogleCode(callback: (payload: GoogleCodePayload) => void): Unsubscribe;
  readonly voice: VoiceBridge | null;
  readonly cloudStt: ((args: CloudSttArgs) => Promise<CloudSttResult>) | null;
  onUninstallRequested(callback: () => void): Unsubscribe;
  uninstall(keepData: boolean): Promise<UninstallOutcome>;
  finishUninstall(): Promise<void>;
  hideWindow(): Promise<void>;
  setZoom(factor: number): Promise<void>;
  setWindowTheme(theme: "light" | "dark" | null): Promise<void>;
  setTrayVisible(visible: boolean): Promise<void>;
  windowFrame(): Promise<Frame | null>;
  placeWindow(place: Place): Promise<void>;
  setAlwaysOnTop(on: boolean): Promise<void>;
  /** The menus' texts and, when given, the texts of the file chooser that the host draws. */
  setMenuLabels(labels: MenuLabels, fileChooser?: FileChooserLabels): Promise<void>;
  setQuickShortcut(accelerator: string): Promise<void>;
  /**
   * While true, every key press comes to this window, even one that another program has
   * grabbed (so that a recorded shortcut can be found taken); rejects when that cannot be had.
   */
  holdKeyboard(hold: boolean): Promise<void>;
}

/** The members a notes library serves: notes, groups, trash, attachments and sync files. */
export type NotesLibrary = Pick<
  Platform,
  | "scan"
  | "readNote"
  | "writeNote"
  | "renameNote"
  | "trashNote"
  | "createGroup"
  | "renameGroup"
  | "trashGroup"
  | "readSyncFile"
  | "writeSyncFile"
  | "saveAttachment"
  | "attachmentUrl"
  | "openAttachment"
  | "listTrash"
  | "restoreFromTrash"
>;

/** The store of values kept beside the notes. */
export type ValueStore = Pick<Platform, "storeGet" | "storeSet">;

/**
 * The platform members from `scan` to `openAttachment`, in the platform's order: the notes
 * library's, with the value store's among them.
 */
export function libraryMembers(notes: NotesLibrary, store: ValueStore) {
  return {
    scan: notes.scan,
    readNote: notes.readNote,
    writeNote: notes.writeNote,
    renameNote: notes.renameNote,
    trashNote: notes.trashNote,
    createGroup: notes.createGroup,
    renameGroup: notes.renameGroup,
    trashGroup: notes.trashGroup,
    storeGet: store.storeGet,
    storeSet: store.storeSet,
    readSyncFile: notes.readSyncFile,
    writeSyncFile: notes.writeSyncFile,
    saveAttachment: notes.saveAttachment,
    attachmentUrl: notes.attachmentUrl,
    openAttachment: notes.openAttachment,
  };
}
