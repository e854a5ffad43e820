// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const copied = vi.hoisted(() => [] as string[]);
vi.mock("./hostDeps", async (original) => ({
  ...(await original<typeof import("./hostDeps")>()),
  copyText: async (text: string) => {
    copied.push(text);
  },
}));

import { CopyableValue } from "./CopyableValue";
import { copyWithFlash } from "./copyWithFlash";

beforeEach(() => {
  copied.length = 0;
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("copyWithFlash", () => {
  it("a second copy within the flash copies again, and the flash still ends 600 ms after the first", async () => {
    const el = document.createElement("span");
    copyWithFlash(el, "1 234,5");
    await vi.advanceTimersByTimeAsync(400);
    copyWithFlash(el, "1 234,5");
    expect(el.classList.contains("is-copied")).toBe(true);
    await vi.advanceTimersByTimeAsync(200);
    expect(el.classList.contains("is-copied")).toBe(false);
    expect(copied).toEqual(["1 234,5", "1 234,5"]);
  });
});

describe("copyWithFlash with a refusing clipboard", () => {
  it("drops the refusal and still flashes", async () => {
    const deps = await import("./hostDeps");
    const spy = vi.spyOn(deps, "copyText");
    spy.mockRejectedValueOnce(new Error("denied"));
    const el = document.createElement("span");
    expect(() => copyWithFlash(el, "x")).not.toThrow();
    await settle();
    expect(el.classList.contains("is-copied")).toBe(true);
  });
});

describe("CopyableValue", () => {
  it.each([
    [false, "SPAN"],
    [true, "B"],
  ])("strong=%s shows the value in a %s that copies the copy text on press", async (strong, tag) => {
    render(<CopyableValue value={{ value: "1 500 €", copy: "1500" }} strong={strong} />);
    const el = screen.getByText("1 500 €");
    expect(el.tagName).toBe(tag);
    expect(el.className).toBe("copy-value");
    expect(el.title).toBe("Copy 1500");
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    el.dispatchEvent(press);
    await settle();
    expect(press.defaultPrevented).toBe(true);
    expect(copied).toEqual(["1500"]);
    expect(el.classList.contains("is-copied")).toBe(true);
  });

  it.each([[null], [undefined]])("without a value (%s) shows a muted dash and copies nothing", async (value) => {
    render(<CopyableValue value={value} />);
    const dash = screen.getByText("—");
    expect(dash.className).toBe("muted");
    fireEvent.mouseDown(dash);
    await settle();
    expect(copied).toEqual([]);
  });
});
