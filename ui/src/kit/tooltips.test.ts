// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOOLTIP_DELAY_MS, installTooltips } from "./tooltips";

let stop: () => void;
let button: HTMLButtonElement;
let other: HTMLSpanElement;

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = `<button title="Notes (Ctrl+K)"><span>icon</span></button><span>plain</span>`;
  button = document.querySelector("button")!;
  other = document.querySelector("span:not(button span)")!;
  stop = installTooltips(document);
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

const shown = () => document.querySelector(".kit-tooltip")?.textContent ?? null;
const over = (el: Element, from: Element | null = null) =>
  el.dispatchEvent(new MouseEvent("pointerover", { bubbles: true, relatedTarget: from }));
const out = (el: Element, to: Element | null) =>
  el.dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: to }));

describe("tooltips", () => {
  it("open after the pointer rests, from the title, which the engine no longer sees", () => {
    over(button.querySelector("span")!);
    expect(button.hasAttribute("title")).toBe(false);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS - 1);
    expect(shown()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(shown()).toBe("Notes (Ctrl+K)");
    expect(document.querySelector(".kit-tooltip")?.getAttribute("role")).toBe("tooltip");
  });

  it.each(["pointerdown", "keydown", "scroll"])("close on %s and stay closed until the pointer comes again", (type) => {
    over(button);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(shown()).not.toBeNull();
    button.dispatchEvent(new Event(type, { bubbles: true }));
    expect(shown()).toBeNull();
    over(button.querySelector("span")!, button);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS * 2);
    expect(shown()).toBeNull();
    out(button, other);
    over(other, button);
    over(button, other);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(shown()).toBe("Notes (Ctrl+K)");
  });

  it("never open on a press that comes before the delay", () => {
    over(button);
    vi.advanceTimersByTime(100);
    button.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS * 2);
    expect(shown()).toBeNull();
  });

  it("follow a title changed while moved aside, and close when the pointer leaves", () => {
    over(button);
    button.setAttribute("title", "Close the list");
    over(other, button);
    over(button, other);
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(shown()).toBe("Close the list");
    over(other, button);
    expect(shown()).toBeNull();
  });
});
