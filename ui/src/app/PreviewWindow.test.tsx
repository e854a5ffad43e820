// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { texts } from "../model/settings";
import type { PreviewPayload } from "../platform";
import { currentPlatform } from "../platform/platform";
import { PreviewWindow } from "./PreviewWindow";

const two: PreviewPayload = {
  images: [
    { path: ".files/a.png", name: "a" },
    { path: ".files/b.png", name: "b" },
  ],
  index: 1,
};

let listener: ((payload: PreviewPayload) => void) | null;
let unsubscribed: ReturnType<typeof vi.fn<() => void>>;
let hide: ReturnType<typeof vi.spyOn>;
let open: ReturnType<typeof vi.spyOn>;

function mount(stored: PreviewPayload | null) {
  vi.spyOn(currentPlatform(), "previewRequest").mockResolvedValue(stored);
  return render(<PreviewWindow />);
}
const caption = () => document.querySelector(".image-preview-bar span")?.textContent ?? null;

beforeEach(() => {
  listener = null;
  unsubscribed = vi.fn<() => void>();
  localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en" }));
  setUiLanguage("ru");
  vi.spyOn(currentPlatform(), "onPreviewRequest").mockImplementation((callback) => {
    listener = callback;
    return unsubscribed;
  });
  vi.spyOn(currentPlatform(), "attachmentUrl").mockResolvedValue("blob:x");
  hide = vi.spyOn(currentPlatform(), "hideWindow").mockResolvedValue();
  open = vi.spyOn(currentPlatform(), "openAttachment").mockResolvedValue();
});
afterEach(() => {
  cleanup();
  document.querySelector(".image-preview")?.remove();
  vi.restoreAllMocks();
});

describe("PreviewWindow", () => {
  it("draws the payload stored before the page loaded, in the stored language, standalone", async () => {
    mount(two);
    await act(async () => undefined);
    expect(document.querySelector(".image-preview.is-standalone")).not.toBeNull();
    expect(caption()).toBe("b · 2 / 2");
    expect(document.querySelector(".image-preview-bar button")?.textContent).toBe(texts().editor.openInApp);
    expect(texts().editor.openInApp).toMatch(/^Open/);
  });

  it("ignores an empty payload and draws each sent one, replacing the overlay", async () => {
    const view = mount(null);
    await act(async () => undefined);
    expect(document.querySelector(".image-preview")).toBeNull();
    act(() => listener?.({ images: [], index: 0 }));
    expect(document.querySelector(".image-preview")).toBeNull();
    act(() => listener?.(two));
    act(() => listener?.({ images: [{ path: ".files/c.png", name: "c" }], index: 0 }));
    expect(document.querySelectorAll(".image-preview")).toHaveLength(1);
    expect(caption()).toBe("c");
    view.unmount();
    expect(unsubscribed).toHaveBeenCalledOnce();
  });

  it("opens the current picture with the platform and hides the window when closed", async () => {
    mount(two);
    await act(async () => undefined);
    document.querySelector<HTMLButtonElement>(".image-preview-bar button")!.click();
    expect(open).toHaveBeenCalledWith(".files/b.png");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(document.querySelector(".image-preview")).toBeNull();
    expect(hide).toHaveBeenCalledOnce();
  });
});
