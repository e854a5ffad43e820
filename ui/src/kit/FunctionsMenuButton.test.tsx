// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { FunctionsMenuButton } from "./FunctionsMenuButton";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  setUiLanguage("en");
});

function placeButton(left: number, bottom: number) {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return this.tagName === "BUTTON" && !this.closest(".menu")
      ? DOMRect.fromRect({ x: left, y: bottom - 24, width: 40, height: 24 })
      : DOMRect.fromRect({ x: 0, y: 0, width: 0, height: 0 });
  });
}

describe("FunctionsMenuButton", () => {
  it("opens the menu 4 px under its left edge and closes it on a second click", () => {
    Object.assign(window, { innerWidth: 1000, innerHeight: 800 });
    placeButton(120, 60);
    render(<FunctionsMenuButton className="function-button" title="Functions" onPick={() => {}} />);
    const button = screen.getByRole("button", { name: "Functions" });
    expect(button.textContent).toBe("Σ ▾");
    expect(button.getAttribute("aria-haspopup")).toBe("menu");
    fireEvent.click(button);
    const menu = screen.getByRole("menu");
    expect(menu.style).toMatchObject({ left: "120px", top: "64px" });
    expect(button.getAttribute("aria-expanded")).toBe("true");
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("its press keeps the focus and does not reach the page", () => {
    const pageSaw = vi.fn();
    render(
      <div onMouseDown={pageSaw}>
        <FunctionsMenuButton onPick={() => {}} />
      </div>,
    );
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    screen.getByRole("button").dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(pageSaw).not.toHaveBeenCalled();
  });

  it.each([
    ["en", "SUM(values)", "Sum", "ROUND(number; digits)", "ROUND"],
    ["ru", "СУММ(значения)", "Сумма", "ОКРУГЛ(число; знаков)", "ОКРУГЛ"],
  ] as const)(
    "lists the functions in table order in %s and picks the localized name",
    (lang, first, hint, round, picked) => {
      setUiLanguage(lang);
      const onPick = vi.fn();
      render(<FunctionsMenuButton onPick={onPick} />);
      fireEvent.click(screen.getByRole("button"));
      const items = screen.getAllByRole("menuitem");
      expect(items).toHaveLength(12);
      expect(items[0].querySelector("span")?.textContent).toBe(first);
      expect(items[0].querySelector("kbd")?.textContent).toBe(hint);
      fireEvent.click(items[6]);
      expect(items[6].textContent).toContain(round);
      expect(onPick).toHaveBeenCalledWith(picked);
      expect(screen.queryByRole("menu")).toBeNull();
    },
  );
});
