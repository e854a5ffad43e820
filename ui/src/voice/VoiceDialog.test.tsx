// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { en } from "../model/settings/texts/en";
import { currentPlatform } from "../platform/platform";
import type { VoiceBridge, VoiceStopResult } from "../platform/platformTypes";
import { VoiceDialog, type VoiceDialogProps, type VoiceRecognition } from "./VoiceDialog";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const BYTES = new Uint8Array([1, 2, 3]);
const SAVED = ".files/voice-2026-12-17-10-05-00.m4a";

/** A voice member whose answers the test gives, with the host's events at hand. */
function fakeVoice() {
  const started = deferred<boolean>();
  const stopped = deferred<VoiceStopResult>();
  const text = new Set<(text: string) => void>();
  const level = new Set<(level: number) => void>();
  const bridge = {
    start: vi.fn((_language: string, _keepPcm: boolean) => started.promise),
    stop: vi.fn(() => stopped.promise),
    cancel: vi.fn(async () => null),
    onText: vi.fn((callback: (text: string) => void) => {
      text.add(callback);
      return () => text.delete(callback);
    }),
    onLevel: vi.fn((callback: (level: number) => void) => {
      level.add(callback);
      return () => level.delete(callback);
    }),
  } satisfies VoiceBridge;
  return {
    bridge,
    started,
    stopped,
    say: (said: string) => act(() => text.forEach((callback) => callback(said))),
    level: (value: number) => act(() => level.forEach((callback) => callback(value))),
    listeners: () => text.size + level.size,
  };
}

let voice: ReturnType<typeof fakeVoice>;
let save: ReturnType<typeof vi.fn<(name: string, bytes: Uint8Array) => Promise<string>>>;

beforeEach(() => {
  setUiLanguage("en");
  voice = fakeVoice();
  Object.assign(currentPlatform(), { voice: voice.bridge });
  save = vi.fn(async () => SAVED);
  vi.spyOn(currentPlatform(), "saveAttachment").mockImplementation(save);
});
afterEach(() => {
  cleanup();
  Object.assign(currentPlatform(), { voice: null });
  vi.restoreAllMocks();
});

/** The dialog shown as its callers show it: `onClose` unmounts it. */
function open(props: Partial<VoiceDialogProps> = {}) {
  const onDone = vi.fn<VoiceDialogProps["onDone"]>(async () => {});
  const onClose = vi.fn();
  const view = render(<VoiceDialog title="Dictate" onDone={onDone} onClose={onClose} {...props} />);
  onClose.mockImplementation(() => view.unmount());
  const dialog = () => screen.getByRole("dialog", { name: "Dictate" });
  const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
  return { view, onDone: (props.onDone as typeof onDone | undefined) ?? onDone, onClose, dialog, button };
}

async function listening(recognizing = true) {
  await act(async () => voice.started.resolve(recognizing));
}

const key = (name: string) => act(() => void fireEvent.keyDown(document.activeElement ?? document.body, { key: name }));

describe("VoiceDialog while recording", () => {
  it("starts in the interface language and keeps the 16 kHz copy only for a recognizer", () => {
    setUiLanguage("ru");
    open();
    expect(voice.bridge.start).toHaveBeenLastCalledWith("ru", false);
    cleanup();
    open({ recognize: async () => ({ text: "x" }) });
    expect(voice.bridge.start).toHaveBeenLastCalledWith("ru", true);
  });

  it("waits for the start with Done disabled, then listens with Done focused", async () => {
    const { dialog, button } = open();
    expect(dialog().querySelector(".voice-heard")?.textContent).toBe(en.voice.listening);
    expect(dialog().querySelector(".voice-heard")?.className).toBe("voice-heard muted");
    expect(dialog().querySelector(".voice-mic")?.className).toBe("voice-mic");
    expect(button("Done").disabled).toBe(true);
    expect(button("Cancel").disabled).toBe(false);

    await listening();
    expect(dialog().querySelector(".voice-mic")?.className).toBe("voice-mic is-on");
    expect(dialog().querySelector(".voice-heard")?.textContent).toBe(en.voice.nothingYet);
    expect(button("Done").disabled).toBe(false);
    expect(document.activeElement).toBe(button("Done"));
    expect(dialog().querySelector(".voice-note")).toBeNull();
  });

  it("shows the live text and lets the pulse follow the level up to 1.35 times", async () => {
    const { dialog } = open();
    await listening();
    const pulse = () => (dialog().querySelector(".voice-pulse") as HTMLElement).style.transform;
    expect(pulse()).toBe("scale(1)");
    voice.level(0.5);
    expect(pulse()).toBe("scale(1.175)");
    voice.level(7);
    expect(pulse()).toBe("scale(1.35)");
    voice.say("hello there");
    const heard = dialog().querySelector(".voice-heard")!;
    expect(heard.textContent).toBe("hello there");
    expect(heard.className).toBe("voice-heard");
    expect(heard.getAttribute("aria-live")).toBe("polite");
  });

  it("says that only the recording is kept when the host does not recognize", async () => {
    const { dialog } = open();
    await listening(false);
    expect(dialog().querySelector(".muted.voice-note")?.textContent).toBe(en.voice.recordingOnly);
  });

  it.each([
    ["mic_denied", en.voice.errors.mic_denied],
    ["no_mic", en.voice.errors.no_mic],
    ["busy", en.voice.errors.busy],
    ["failed", en.voice.errors.failed],
    ["permission", en.voice.errors.failed],
    [new Error("mic_denied"), en.voice.errors.failed],
  ])("shows a refused start (%s) with Close focused", async (word, message) => {
    const { dialog, button } = open();
    await act(async () => voice.started.reject(word));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(screen.getByRole("alert").className).toBe("voice-error");
    expect(dialog().querySelector(".is-primary")).toBeNull();
    expect(document.activeElement).toBe(button("Close"));
    key("Enter");
    expect(dialog().isConnected).toBe(true);
  });
});

describe("VoiceDialog closing", () => {
  it.each<[string, (d: ReturnType<typeof open>) => void]>([
    ["Escape", () => key("Escape")],
    ["the close button", (d) => fireEvent.click(d.button("Cancel"))],
    ["the backdrop", (d) => fireEvent.mouseDown(d.dialog().parentElement!)],
  ])("with %s while listening cancels the recording and keeps nothing", async (_name, close) => {
    const d = open();
    await listening();
    close(d);
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(voice.bridge.cancel).toHaveBeenCalledTimes(1);
    expect(voice.bridge.stop).not.toHaveBeenCalled();
    expect(save).not.toHaveBeenCalled();
    expect(voice.listeners()).toBe(0);
  });

  it("does not close on a press inside the dialog", async () => {
    const d = open();
    fireEvent.mouseDown(d.dialog());
    expect(d.onClose).not.toHaveBeenCalled();
  });

  it("cancels once when the start answers after the dialog closed", async () => {
    const d = open();
    key("Escape");
    expect(voice.bridge.cancel).not.toHaveBeenCalled();
    await act(async () => voice.started.resolve(true));
    expect(voice.bridge.cancel).toHaveBeenCalledTimes(1);
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it("ignores every way out while saving and recognizing", async () => {
    const recognized = deferred<VoiceRecognition>();
    const d = open({ recognize: () => recognized.promise });
    await listening();
    const tryAll = () => {
      key("Escape");
      fireEvent.click(d.button("Cancel"));
      fireEvent.mouseDown(d.dialog().parentElement!);
    };
    key("Enter");
    expect(d.button("Saving…").disabled).toBe(true);
    expect(d.button("Cancel").disabled).toBe(true);
    tryAll();
    await act(async () => voice.stopped.resolve({ text: "live", data: BYTES, pcm: "rec.wav" }));
    expect(d.button("Recognizing…").disabled).toBe(true);
    tryAll();
    expect(d.onClose).not.toHaveBeenCalled();
    expect(voice.bridge.cancel).not.toHaveBeenCalled();
    await act(async () => recognized.resolve({ text: "clean" }));
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(voice.bridge.cancel).not.toHaveBeenCalled();
  });
});

describe("VoiceDialog finishing", () => {
  const stopWith = (result: Partial<VoiceStopResult> = {}) =>
    act(async () => voice.stopped.resolve({ text: "live text", data: BYTES, pcm: "rec.wav", ...result }));

  it("stores the recording, lets the cloud recognize it and hands over the cloud's text", async () => {
    const recognize = vi.fn(async (): Promise<VoiceRecognition> => ({ text: "Cloud text." }));
    const d = open({ recognize });
    await listening();
    fireEvent.click(d.button("Done"));
    await stopWith();
    expect(save).toHaveBeenCalledWith("voice.m4a", BYTES);
    expect(recognize).toHaveBeenCalledWith("rec.wav");
    expect(d.onDone).toHaveBeenCalledTimes(1);
    const result = d.onDone.mock.calls[0][0];
    expect(result).toEqual({ said: "Cloud text.", path: SAVED, label: `Recording ${result.when}`, when: result.when });
    expect(result.when).toMatch(/\d\d:\d\d/);
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(voice.bridge.cancel).not.toHaveBeenCalled();
  });

  it("hands over the live text when there is no copy to recognize", async () => {
    const recognize = vi.fn(async (): Promise<VoiceRecognition> => ({ text: "never" }));
    const d = open({ recognize });
    await listening();
    key("Enter");
    await stopWith({ pcm: null });
    expect(recognize).not.toHaveBeenCalled();
    expect(d.onDone.mock.calls[0][0].said).toBe("live text");
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it("puts the live text in first and then explains a cloud failure", async () => {
    const d = open({ recognize: async () => ({ error: "used_up" }) });
    await listening();
    key("Enter");
    await stopWith();
    expect(d.onDone.mock.calls[0][0]).toMatchObject({ said: "live text", path: SAVED });
    expect(screen.getByRole("alert").textContent).toBe(en.voice.cloud.used_up);
    expect(d.dialog().querySelector(".is-primary")).toBeNull();
    expect(document.activeElement).toBe(d.button("Got it"));
    expect(d.onClose).not.toHaveBeenCalled();
    key("Enter");
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it("treats a recognizer that throws as a cloud failure: the live text and the recording still go in", async () => {
    const d = open({ recognize: () => Promise.reject(new Error("secret store locked")) });
    await listening();
    key("Enter");
    await stopWith();
    expect(d.onDone).toHaveBeenCalledWith(expect.objectContaining({ said: "live text", path: SAVED }));
    expect(screen.getByRole("alert").textContent).toBe(en.voice.cloud.failed);
  });

  it.each<[string, () => void]>([
    ["stopping", () => voice.stopped.reject("failed")],
    ["storing", () => save.mockRejectedValueOnce(new Error("disk full"))],
    ["the caller's onDone", () => undefined],
  ])("shows the failure when %s fails", async (step, arrange) => {
    const onDone = vi.fn(async () => {
      if (step === "the caller's onDone") throw new Error("no editor");
    });
    const d = open({ onDone });
    await listening();
    arrange();
    key("Enter");
    if (step !== "stopping") await stopWith();
    else await act(async () => {});
    expect(screen.getByRole("alert").textContent).toBe(en.voice.errors.failed);
    expect(document.activeElement).toBe(d.button("Close"));
    expect(d.onClose).not.toHaveBeenCalled();
    // Finishing already took the recording over: closing now cancels nothing.
    fireEvent.click(d.button("Close"));
    expect(voice.bridge.cancel).not.toHaveBeenCalled();
  });

  it("does nothing on Enter before the recording runs", () => {
    open();
    key("Enter");
    expect(voice.bridge.stop).not.toHaveBeenCalled();
  });
});
