import { beforeEach, describe, expect, it } from "vitest";
import { createMemoryStorage, setSettingsStorage, settingsStorage } from "../model/settings/storage";
import { emptyPinPlaces, pinKey, pinTarget, readPinPlaces, savePinPlaces, type PinPlaces } from "./pinPlaces";

const frame = { x: 10, y: 20, w: 300, h: 400 };

beforeEach(() => setSettingsStorage(createMemoryStorage()));

describe("readPinPlaces", () => {
  it.each<[string, unknown, PinPlaces]>([
    ["nothing stored", null, emptyPinPlaces()],
    ["a number", 5, emptyPinPlaces()],
    ["text", "usual", emptyPinPlaces()],
    ["an array", [frame], emptyPinPlaces()],
    [
      "a whole record",
      { usual: frame, pinned: { x: -5, y: 0, w: 420, h: 800 }, pinnedFor: "left:360", listBefore: false },
      { usual: frame, pinned: { x: -5, y: 0, w: 420, h: 800 }, pinnedFor: "left:360", listBefore: false },
    ],
    ["a frame without h", { usual: { x: 1, y: 2, w: 3 }, pinned: frame }, { ...emptyPinPlaces(), pinned: frame }],
    ["a frame with a text field", { usual: { ...frame, w: "300" } }, emptyPinPlaces()],
    ["a frame with NaN", { pinned: { ...frame, x: NaN } }, emptyPinPlaces()],
    ["a frame with null", { pinned: { ...frame, y: null } }, emptyPinPlaces()],
    ["a frame that is an array", { usual: [10, 20, 300, 400] }, emptyPinPlaces()],
    ["a numeric pinnedFor", { pinnedFor: 420 }, emptyPinPlaces()],
    ["a text listBefore", { listBefore: "true" }, emptyPinPlaces()],
    ["a numeric listBefore", { listBefore: 1 }, emptyPinPlaces()],
    ["extra fields are dropped", { usual: { ...frame, z: 1 }, other: 1 }, { ...emptyPinPlaces(), usual: frame }],
  ])("%s", (_name, stored, expected) => {
    settingsStorage().set("pin-places", stored);
    expect(readPinPlaces()).toEqual(expected);
  });

  it("reads infinite numbers as no frame", () => {
    // JSON cannot hold Infinity, so a storage handing back objects directly is used.
    setSettingsStorage({ get: () => ({ usual: { ...frame, w: Infinity }, pinned: frame }), set: () => {} });
    expect(readPinPlaces()).toEqual({ ...emptyPinPlaces(), pinned: frame });
  });

  it("gets back what savePinPlaces stored", () => {
    const places = { usual: frame, pinned: null, pinnedFor: "right:420", listBefore: true };
    savePinPlaces(places);
    expect(readPinPlaces()).toEqual(places);
  });
});

describe("pinKey", () => {
  it("joins side and width", () => {
    expect(pinKey({ pinSide: "right", pinWidth: 420 })).toBe("right:420");
  });
});

describe("pinTarget", () => {
  const moved = { x: 5, y: 6, w: 410, h: 700 };
  it.each<[string, "left" | "right" | "stay", 360 | 420 | 520, Partial<PinPlaces>, unknown]>([
    ["stay never moves", "stay", 420, { pinned: moved, pinnedFor: "stay:420" }, null],
    ["the side strip by default", "right", 420, {}, { kind: "side", side: "right", width: 420 }],
    [
      "the recorded frame for the same key",
      "right",
      420,
      { pinned: moved, pinnedFor: "right:420" },
      { kind: "frame", frame: moved },
    ],
    [
      "another width takes the side",
      "right",
      520,
      { pinned: moved, pinnedFor: "right:420" },
      { kind: "side", side: "right", width: 520 },
    ],
    [
      "another side takes the side",
      "left",
      420,
      { pinned: moved, pinnedFor: "right:420" },
      { kind: "side", side: "left", width: 420 },
    ],
    [
      "a key without a frame takes the side",
      "left",
      360,
      { pinnedFor: "left:360" },
      { kind: "side", side: "left", width: 360 },
    ],
  ])("%s", (_name, pinSide, pinWidth, places, expected) => {
    expect(pinTarget({ pinSide, pinWidth }, { ...emptyPinPlaces(), ...places })).toEqual(expected);
  });
});
