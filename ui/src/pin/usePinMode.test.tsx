// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultPrefs, type Prefs } from "../model/settings/prefs";
import { createMemoryStorage, setSettingsStorage } from "../model/settings/storage";
import type { Frame, Place } from "../platform/platformTypes";
import type { PinHost } from "./pinMode";
import { readPinPlaces } from "./pinPlaces";
import { usePinMode } from "./usePinMode";

const start: Frame = { x: 100, y: 80, w: 900, h: 600 };

function fakeHost() {
  const moves = new Set<() => void>();
  const host = {
    windowFrame: vi.fn(async (): Promise<Frame | null> => start),
    placeWindow: vi.fn(async (_place: Place) => {}),
    setAlwaysOnTop: vi.fn(async (_on: boolean) => {}),
    onWindowMoved: (callback: () => void) => {
      moves.add(callback);
      return () => void moves.delete(callback);
    },
  } satisfies PinHost;
  return { host, moves };
}

let setSide: (side: Prefs["pinSide"]) => void = () => {};

function Window({ host, initial }: { host: PinHost; initial: Partial<Prefs> }) {
  const [prefs, setPrefs] = useState<Prefs>({ ...defaultPrefs(), ...initial });
  const [sidebarOpen, setSidebarOpen] = useState(true);
  setSide = (pinSide) => setPrefs((p) => ({ ...p, pinSide }));
  const pin = usePinMode({ prefs, updatePrefs: (change) => setPrefs(change), sidebarOpen, setSidebarOpen }, host);
  return (
    <div>
      <button onClick={pin.toggle}>{pin.pinned ? "unpin" : "pin"}</button>
      <span data-testid="list">{sidebarOpen ? "list open" : "list closed"}</span>
    </div>
  );
}

beforeEach(() => setSettingsStorage(createMemoryStorage()));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("usePinMode", () => {
  it("pins and unpins the window", async () => {
    const { host } = fakeHost();
    render(<Window host={host} initial={{}} />);
    await act(async () => screen.getByRole("button", { name: "pin" }).click());
    expect(screen.getByRole("button", { name: "unpin" })).toBeTruthy();
    expect(screen.getByTestId("list").textContent).toBe("list closed");
    expect(host.placeWindow).toHaveBeenLastCalledWith({ kind: "side", side: "right", width: 420 });
    expect(host.setAlwaysOnTop.mock.calls).toEqual([[false], [true]]);
    expect(readPinPlaces()).toMatchObject({ usual: start, listBefore: true });

    await act(async () => screen.getByRole("button", { name: "unpin" }).click());
    expect(screen.getByTestId("list").textContent).toBe("list open");
    expect(host.placeWindow).toHaveBeenLastCalledWith({ kind: "frame", frame: start });
    expect(host.setAlwaysOnTop).toHaveBeenLastCalledWith(false);
  });

  it("a window that starts pinned goes on top without moving, and moves with a new side", async () => {
    const { host } = fakeHost();
    render(<Window host={host} initial={{ pinned: true }} />);
    await act(async () => {});
    expect(host.setAlwaysOnTop.mock.calls).toEqual([[true]]);
    expect(host.placeWindow).not.toHaveBeenCalled();
    await act(async () => setSide("left"));
    expect(host.placeWindow.mock.calls).toEqual([[{ kind: "side", side: "left", width: 420 }]]);
  });

  it("records a move of the pinned window and lets go of the host when unmounted", async () => {
    vi.useFakeTimers();
    const { host, moves } = fakeHost();
    const view = render(<Window host={host} initial={{ pinned: true }} />);
    await act(async () => {});
    expect(moves.size).toBe(1);
    await act(async () => {
      moves.forEach((m) => m());
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(readPinPlaces()).toMatchObject({ pinned: start, pinnedFor: "right:420" });
    view.unmount();
    expect(moves.size).toBe(0);
  });
});
