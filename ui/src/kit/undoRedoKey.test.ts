import { describe, expect, it } from "vitest";
import { undoRedoKeyFor } from "./undoRedoKey";

const key = (code: string, mods: { meta?: boolean; ctrl?: boolean; shift?: boolean; alt?: boolean } = {}) => ({
  code,
  metaKey: !!mods.meta,
  ctrlKey: !!mods.ctrl,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
});

describe("undoRedoKeyFor", () => {
  it.each([
    ["mac", key("KeyZ", { meta: true }), "undo"],
    ["mac", key("KeyZ", { meta: true, shift: true }), "redo"],
    ["mac", key("KeyY", { meta: true }), "redo"],
    ["mac", key("KeyZ", { meta: true, alt: true }), "undo"],
    ["mac", key("KeyZ", { ctrl: true }), null],
    ["mac", key("KeyZ"), null],
    ["mac", key("KeyX", { meta: true }), null],
    ["linux", key("KeyY", { ctrl: true }), "redo"],
    ["linux", key("KeyZ", { ctrl: true }), "undo"],
    ["linux", key("KeyZ", { ctrl: true, shift: true }), "redo"],
    ["linux", key("KeyZ", { meta: true }), null],
    ["linux", key("KeyZ", { shift: true }), null],
    ["windows", key("Digit1", { ctrl: true }), null],
  ])("on %s %o gives %s", (os, event, expected) => {
    expect(undoRedoKeyFor(event, os)).toBe(expected);
  });
});
