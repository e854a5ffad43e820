// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDragResize } from "./useDragResize";

afterEach(() => {
  cleanup();
  document.body.className = "";
});

function Handle({ onDelta, onEnd }: { onDelta: (dx: number) => void; onEnd?: () => void }) {
  const onMouseDown = useDragResize(onDelta, onEnd);
  return <div data-testid="handle" onMouseDown={onMouseDown} />;
}

describe("useDragResize", () => {
  it("reports the distance from the press, not the step, and ends on release", () => {
    const deltas: number[] = [];
    const onEnd = vi.fn();
    render(<Handle onDelta={(dx) => deltas.push(dx)} onEnd={onEnd} />);
    fireEvent.mouseDown(screen.getByTestId("handle"), { clientX: 100 });
    expect(document.body.classList.contains("is-resizing")).toBe(true);
    fireEvent.mouseMove(window, { clientX: 130 });
    fireEvent.mouseMove(window, { clientX: 120 });
    fireEvent.mouseUp(window, { clientX: 120 });
    fireEvent.mouseMove(window, { clientX: 200 });
    expect(deltas).toEqual([30, 20]);
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(document.body.classList.contains("is-resizing")).toBe(false);
  });

  it("prevents the press's default and stops it", () => {
    const pageSaw = vi.fn();
    render(
      <div onMouseDown={pageSaw}>
        <Handle onDelta={() => {}} />
      </div>,
    );
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, clientX: 5 });
    screen.getByTestId("handle").dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(pageSaw).not.toHaveBeenCalled();
    fireEvent.mouseUp(window);
  });

  it("when the component goes during a drag, cleans up without calling onEnd", () => {
    const onDelta = vi.fn();
    const onEnd = vi.fn();
    const { unmount } = render(<Handle onDelta={onDelta} onEnd={onEnd} />);
    fireEvent.mouseDown(screen.getByTestId("handle"), { clientX: 0 });
    unmount();
    expect(document.body.classList.contains("is-resizing")).toBe(false);
    fireEvent.mouseMove(window, { clientX: 50 });
    fireEvent.mouseUp(window);
    expect(onDelta).not.toHaveBeenCalled();
    expect(onEnd).not.toHaveBeenCalled();
  });
});
