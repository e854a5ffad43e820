// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContextMenu, type MenuItem } from "./ContextMenu";
import { useDismiss } from "./useDismiss";

afterEach(cleanup);

/** jsdom lays nothing out: give every menu the size a browser would. */
function fakeMenuSize(width: number, height: number) {
  return vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("menu")
      ? DOMRect.fromRect({ x: 0, y: 0, width, height })
      : DOMRect.fromRect({ x: 0, y: 0, width: 0, height: 0 });
  });
}

describe("useDismiss", () => {
  function Popup({ active, onClose }: { active: boolean; onClose: () => void }) {
    const ref = useRef<HTMLDivElement>(null);
    useDismiss(ref, active, onClose);
    return (
      <div>
        <div ref={ref} data-testid="inside">
          <span data-testid="deep">inside</span>
        </div>
        <div data-testid="outside">outside</div>
      </div>
    );
  }

  it.each([
    ["a press outside", () => fireEvent.mouseDown(screen.getByTestId("outside")), 1],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" }), 1],
    ["the window losing focus", () => fireEvent.blur(window), 1],
    ["a press inside", () => fireEvent.mouseDown(screen.getByTestId("deep")), 0],
    ["another key", () => fireEvent.keyDown(window, { key: "Enter" }), 0],
  ])("%s closes it %i time(s)", (_, act, calls) => {
    const onClose = vi.fn();
    render(<Popup active onClose={onClose} />);
    act();
    expect(onClose).toHaveBeenCalledTimes(calls);
  });

  it("does nothing while inactive and after it goes", () => {
    const onClose = vi.fn();
    const { rerender, unmount } = render(<Popup active={false} onClose={onClose} />);
    fireEvent.keyDown(window, { key: "Escape" });
    rerender(<Popup active onClose={onClose} />);
    unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(document.body);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("calls the latest close function", () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<Popup active onClose={first} />);
    rerender(<Popup active onClose={second} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe("ContextMenu", () => {
  function setWindow(width: number, height: number) {
    Object.assign(window, { innerWidth: width, innerHeight: height });
  }

  it.each([
    ["where asked when it fits", { x: 40, y: 50 }, { left: "40px", top: "50px" }],
    ["pulled in 8 px from the right and bottom edges", { x: 795, y: 590 }, { left: "572px", top: "442px" }],
    ["pushed in 8 px from the top left", { x: 2, y: -10 }, { left: "8px", top: "8px" }],
  ])("opens %s", (_, at, style) => {
    setWindow(800, 600);
    fakeMenuSize(220, 150);
    render(<ContextMenu at={at} items={[{ label: "One", run() {} }]} onClose={() => {}} />);
    expect(screen.getByRole("menu").style).toMatchObject(style);
    vi.restoreAllMocks();
  });

  it("is placed again when its point changes", () => {
    setWindow(800, 600);
    fakeMenuSize(220, 150);
    const items: MenuItem[] = [{ label: "One", run() {} }];
    const { rerender } = render(<ContextMenu at={{ x: 10, y: 10 }} items={items} onClose={() => {}} />);
    rerender(<ContextMenu at={{ x: 700, y: 20 }} items={items} onClose={() => {}} />);
    expect(screen.getByRole("menu").style.left).toBe("572px");
    vi.restoreAllMocks();
  });

  it("draws items, separators, icons, hints and danger", () => {
    render(
      <ContextMenu
        at={{ x: 0, y: 0 }}
        items={[
          { label: "Copy", icon: <i data-testid="icon" />, hint: "⌘C", run() {} },
          null,
          { label: "Delete", danger: true, run() {} },
        ]}
        onClose={() => {}}
      />,
    );
    const [copy, del] = screen.getAllByRole("menuitem");
    expect(copy.querySelector(".menu-icon [data-testid=icon]")).not.toBeNull();
    expect(copy.querySelector("kbd")?.textContent).toBe("⌘C");
    expect(del.className).toBe("is-danger");
    expect(screen.getByRole("menu").querySelectorAll(".menu-separator")).toHaveLength(1);
  });

  it("closes before running the chosen item", () => {
    const log: string[] = [];
    render(
      <ContextMenu
        at={{ x: 0, y: 0 }}
        items={[{ label: "Rename", run: () => log.push("run") }]}
        onClose={() => log.push("close")}
      />,
    );
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename" }));
    expect(log).toEqual(["close", "run"]);
  });

  it("keeps the focus where it was when an item is pressed", () => {
    render(<ContextMenu at={{ x: 0, y: 0 }} items={[{ label: "Bold", run() {} }]} onClose={() => {}} />);
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    screen.getByRole("menuitem").dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
  });

  it("does not run a disabled item", () => {
    const run = vi.fn();
    const onClose = vi.fn();
    render(<ContextMenu at={{ x: 0, y: 0 }} items={[{ label: "Paste", disabled: true, run }]} onClose={onClose} />);
    fireEvent.click(screen.getByRole("menuitem"));
    expect(run).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("suppresses the page's own context menu on itself", () => {
    render(<ContextMenu at={{ x: 0, y: 0 }} items={[]} onClose={() => {}} />);
    const ev = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    screen.getByRole("menu").dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(true);
  });

  function WithMenu() {
    const [open, setOpen] = useState(true);
    return (
      <div>
        <p data-testid="page">page</p>
        {open && <ContextMenu at={{ x: 0, y: 0 }} items={[{ label: "A", run() {} }]} onClose={() => setOpen(false)} />}
      </div>
    );
  }

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["a press outside", () => fireEvent.mouseDown(screen.getByTestId("page"))],
    ["switching to another app", () => fireEvent.blur(window)],
  ])("%s closes it", (_, dismiss) => {
    render(<WithMenu />);
    act(dismiss);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("a press inside does not close it", () => {
    render(<WithMenu />);
    fireEvent.mouseDown(screen.getByRole("menuitem"));
    expect(screen.queryByRole("menu")).not.toBeNull();
  });
});
