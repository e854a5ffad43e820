import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultPrefs, type Prefs } from "../model/settings/prefs";
import { createMemoryStorage, setSettingsStorage } from "../model/settings/storage";
import type { Frame, Place } from "../platform/platformTypes";
import { createPinMode, MOVE_CALM_MS, PLACEMENT_QUIET_MS, type PinHost } from "./pinMode";
import { emptyPinPlaces, readPinPlaces, savePinPlaces, type PinPlaces } from "./pinPlaces";

const start: Frame = { x: 100, y: 80, w: 900, h: 600 };
const moved: Frame = { x: 40, y: 30, w: 430, h: 700 };

/** A host whose window sits at `frame`; placements resolve when `release` is called (or at once). */
function fakeHost(options: { frame?: Frame | null; frameFails?: boolean; holdPlacements?: boolean } = {}) {
  const calls: unknown[][] = [];
  const moves: (() => void)[] = [];
  const held: (() => void)[] = [];
  let frame = options.frame === undefined ? start : options.frame;
  const host: PinHost = {
    windowFrame: async () => {
      calls.push(["windowFrame"]);
      if (options.frameFails) throw new Error("no window");
      return frame;
    },
    placeWindow: (place: Place) => {
      calls.push(["placeWindow", place]);
      if (place.kind === "frame") frame = place.frame;
      if (!options.holdPlacements) return Promise.resolve();
      return new Promise<void>((resolve) => held.push(resolve));
    },
    setAlwaysOnTop: async (on: boolean) => {
      calls.push(["setAlwaysOnTop", on]);
    },
    onWindowMoved: (callback) => {
      moves.push(callback);
      return () => moves.splice(moves.indexOf(callback), 1);
    },
  };
  return {
    host,
    calls,
    placements: () => calls.filter((c) => c[0] === "placeWindow").map((c) => c[1]),
    onTop: () => calls.filter((c) => c[0] === "setAlwaysOnTop").map((c) => c[1]),
    move: (to: Frame) => {
      frame = to;
      for (const m of [...moves]) m();
    },
    release: () => held.splice(0).forEach((r) => r()),
    listeners: () => moves.length,
  };
}

function fakeWindow(prefs: Partial<Prefs> = {}, sidebarOpen = true) {
  const state = { prefs: { ...defaultPrefs(), ...prefs }, sidebarOpen };
  return {
    state,
    win: {
      prefs: () => state.prefs,
      updatePrefs: (change: (p: Prefs) => Prefs) => {
        state.prefs = change(state.prefs);
      },
      sidebarOpen: () => state.sidebarOpen,
      setSidebarOpen: (open: boolean) => {
        state.sidebarOpen = open;
      },
    },
  };
}

function setup(prefs: Partial<Prefs> = {}, places: Partial<PinPlaces> = {}, hostOptions = {}, sidebarOpen = true) {
  if (Object.keys(places).length) savePinPlaces({ ...emptyPinPlaces(), ...places });
  const h = fakeHost(hostOptions);
  const w = fakeWindow(prefs, sidebarOpen);
  const mode = createPinMode(h.host, w.win);
  return { ...h, ...w, mode };
}

beforeEach(() => {
  setSettingsStorage(createMemoryStorage());
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("toggle", () => {
  it.each<[string, Partial<Prefs>, Partial<PinPlaces>, boolean, unknown[], Partial<PinPlaces>]>([
    [
      "defaults: the right strip, sidebar closed",
      {},
      {},
      false,
      [{ kind: "side", side: "right", width: 420 }],
      { usual: start, listBefore: true },
    ],
    ["stay: no placement, sidebar closed", { pinSide: "stay" }, {}, false, [], { usual: start, listBefore: true }],
    [
      "the recorded frame for the same key",
      {},
      { pinned: moved, pinnedFor: "right:420" },
      false,
      [{ kind: "frame", frame: moved }],
      { usual: start, pinned: moved, pinnedFor: "right:420", listBefore: true },
    ],
    [
      "a new width takes the side",
      { pinWidth: 520 },
      { pinned: moved, pinnedFor: "right:420" },
      false,
      [{ kind: "side", side: "right", width: 520 }],
      { usual: start, pinned: moved, pinnedFor: "right:420", listBefore: true },
    ],
    [
      "the list stays when not asked to hide",
      { pinSide: "left", pinWidth: 360, pinHideList: false },
      {},
      true,
      [{ kind: "side", side: "left", width: 360 }],
      { usual: start, listBefore: true },
    ],
  ])("pin with %s", async (_name, prefs, places, listAfter, placements, stored) => {
    const t = setup(prefs, places);
    await t.mode.toggle();
    expect(t.state.prefs.pinned).toBe(true);
    expect(t.state.sidebarOpen).toBe(listAfter);
    expect(t.placements()).toEqual(placements);
    expect(readPinPlaces()).toEqual({ ...emptyPinPlaces(), ...stored });
  });

  it("unpin brings back the sidebar and the usual frame", async () => {
    const t = setup({}, {}, {}, true);
    await t.mode.toggle();
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS);
    await t.mode.toggle();
    expect(t.state.prefs.pinned).toBe(false);
    expect(t.state.sidebarOpen).toBe(true);
    expect(t.placements().at(-1)).toEqual({ kind: "frame", frame: start });
  });

  it("unpin leaves a closed sidebar closed", async () => {
    const t = setup({}, {}, {}, false);
    await t.mode.toggle();
    t.state.sidebarOpen = true; // opened by hand while pinned
    await t.mode.toggle();
    expect(t.state.sidebarOpen).toBe(false);
  });

  it.each([
    ["fails", { frameFails: true }],
    ["gives nothing", { frame: null }],
  ])("when windowFrame %s no usual frame is stored and unpinning does not move", async (_name, hostOptions) => {
    const t = setup({}, { usual: moved }, hostOptions);
    await t.mode.toggle();
    expect(readPinPlaces().usual).toBeNull();
    await t.mode.toggle();
    expect(t.placements()).toEqual([{ kind: "side", side: "right", width: 420 }]);
    expect(t.state.prefs.pinned).toBe(false);
  });

  it("a refused placement still pins, and the next toggle runs", async () => {
    const t = setup();
    t.host.placeWindow = async () => {
      throw new Error("refused");
    };
    await t.mode.toggle();
    expect(t.state.prefs.pinned).toBe(true);
    await t.mode.toggle();
    expect(t.state.prefs.pinned).toBe(false);
  });

  it("a second toggle while the first waits for the host is ignored", async () => {
    const t = setup({}, {}, { holdPlacements: true });
    const first = t.mode.toggle();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.placements()).toHaveLength(1);
    await t.mode.toggle();
    expect(t.state.prefs.pinned).toBe(true);
    t.release();
    await first;
    const second = t.mode.toggle();
    await vi.advanceTimersByTimeAsync(0);
    t.release();
    await second;
    expect(t.state.prefs.pinned).toBe(false);
  });
});

describe("following moves", () => {
  async function pinned(prefs: Partial<Prefs> = {}, hostOptions = {}) {
    const t = setup(prefs, {}, hostOptions);
    await t.mode.toggle();
    return t;
  }

  it("records the frame 500 ms after one move, with the current key", async () => {
    const t = await pinned();
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS);
    t.move(moved);
    await vi.advanceTimersByTimeAsync(MOVE_CALM_MS - 1);
    expect(readPinPlaces().pinned).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(readPinPlaces()).toMatchObject({ pinned: moved, pinnedFor: "right:420", usual: start, listBefore: true });
  });

  it("many moves make one record, after the last one", async () => {
    const t = await pinned();
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS);
    for (let i = 0; i < 5; i++) {
      t.move({ ...moved, x: i });
      await vi.advanceTimersByTimeAsync(MOVE_CALM_MS - 100);
    }
    expect(readPinPlaces().pinned).toBeNull();
    const frames = t.calls.filter((c) => c[0] === "windowFrame").length;
    await vi.advanceTimersByTimeAsync(100);
    expect(t.calls.filter((c) => c[0] === "windowFrame").length).toBe(frames + 1);
    expect(readPinPlaces().pinned).toEqual({ ...moved, x: 4 });
  });

  it.each<[string, Partial<Prefs>, boolean, number]>([
    ["inside the quiet time after pinning", {}, true, PLACEMENT_QUIET_MS - 1],
    ["while unpinned", {}, false, PLACEMENT_QUIET_MS],
    ["with stay", { pinSide: "stay" }, true, PLACEMENT_QUIET_MS],
  ])("a move %s is not recorded", async (_name, prefs, pin, wait) => {
    const t = setup(prefs);
    if (pin) await t.mode.toggle();
    await vi.advanceTimersByTimeAsync(wait);
    t.move(moved);
    await vi.advanceTimersByTimeAsync(MOVE_CALM_MS * 4);
    expect(readPinPlaces().pinned).toBeNull();
  });

  it("the quiet time runs from the end of a slow placement", async () => {
    const t = setup({}, {}, { holdPlacements: true });
    const toggled = t.mode.toggle();
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS * 3);
    t.release();
    await toggled;
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS - 1);
    t.move(moved);
    await vi.advanceTimersByTimeAsync(MOVE_CALM_MS);
    expect(readPinPlaces().pinned).toBeNull();
  });

  it("unpinning before the calm ends records nothing", async () => {
    const t = await pinned({ pinHideList: false });
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS);
    t.move(moved);
    t.state.prefs = { ...t.state.prefs, pinned: false };
    await vi.advanceTimersByTimeAsync(MOVE_CALM_MS);
    expect(readPinPlaces().pinned).toBeNull();
  });

  it("dispose ends the timer and the subscription", async () => {
    const t = await pinned();
    await vi.advanceTimersByTimeAsync(PLACEMENT_QUIET_MS);
    t.move(moved);
    t.mode.dispose();
    expect(t.listeners()).toBe(0);
    await vi.advanceTimersByTimeAsync(MOVE_CALM_MS);
    expect(readPinPlaces().pinned).toBeNull();
  });
});

describe("prefsChanged", () => {
  it.each<[string, Partial<Prefs>, boolean]>([
    ["unpinned", {}, false],
    ["pinned", { pinned: true }, true],
    ["pinned without on top", { pinned: true, pinOnTop: false }, false],
  ])("at start %s sets on top once and places nothing", async (_name, prefs, onTop) => {
    const t = setup(prefs, { pinned: moved, pinnedFor: "right:420" });
    await t.mode.prefsChanged(t.state.prefs);
    await t.mode.prefsChanged({ ...t.state.prefs, zoom: 115 });
    expect(t.onTop()).toEqual([onTop]);
    expect(t.placements()).toEqual([]);
  });

  it("follows pinned and pinOnTop", async () => {
    const t = setup();
    const p = t.state.prefs;
    await t.mode.prefsChanged(p);
    await t.mode.prefsChanged({ ...p, pinned: true });
    await t.mode.prefsChanged({ ...p, pinned: true, pinOnTop: false });
    await t.mode.prefsChanged({ ...p, pinned: true, pinOnTop: true });
    await t.mode.prefsChanged({ ...p, pinned: false });
    expect(t.onTop()).toEqual([false, true, false, true, false]);
  });

  it.each<[string, Partial<Prefs>, Partial<Prefs>, unknown[]]>([
    [
      "a new side while pinned places there",
      { pinned: true },
      { pinSide: "left" },
      [{ kind: "side", side: "left", width: 420 }],
    ],
    [
      "a new width while pinned places there",
      { pinned: true },
      { pinWidth: 360 },
      [{ kind: "side", side: "right", width: 360 }],
    ],
    ["stay while pinned does not move", { pinned: true }, { pinSide: "stay" }, []],
    ["a new side while unpinned does not move", {}, { pinSide: "left" }, []],
  ])("%s", async (_name, prefs, change, placements) => {
    const t = setup(prefs, { pinned: moved, pinnedFor: "right:420" });
    await t.mode.prefsChanged(t.state.prefs);
    await t.mode.prefsChanged({ ...t.state.prefs, ...change });
    expect(t.placements()).toEqual(placements);
  });

  it("a placement for a new key is quiet for the moves it causes", async () => {
    const t = setup({ pinned: true });
    await t.mode.prefsChanged(t.state.prefs);
    t.state.prefs = { ...t.state.prefs, pinSide: "left" };
    await t.mode.prefsChanged(t.state.prefs);
    t.move(moved);
    await vi.advanceTimersByTimeAsync(MOVE_CALM_MS * 3);
    expect(readPinPlaces().pinned).toBeNull();
  });
});
