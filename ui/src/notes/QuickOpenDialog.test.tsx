// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { INBOX_ID } from "../model/notes/ids";
import { QuickOpenDialog } from "./QuickOpenDialog";

const order = [INBOX_ID, "Work/Plan", "Plans", "Home/Ideas"];

function setup(ids: readonly string[] = order) {
  const onOpen = vi.fn();
  const onClose = vi.fn();
  const view = render(<QuickOpenDialog order={ids} onOpen={onOpen} onClose={onClose} />);
  const input = screen.getByRole("textbox");
  const rows = () => [...view.container.querySelectorAll(".note-item")];
  const selected = () => view.container.querySelector(".is-on .note-name")?.textContent;
  return { onOpen, onClose, input, rows, selected, view };
}

beforeEach(() => setUiLanguage("en"));
afterEach(cleanup);

describe("QuickOpenDialog", () => {
  it("lists the notes with their names and groups, the Inbox under its shown name", () => {
    const { rows, input } = setup();
    expect(document.activeElement).toBe(input);
    expect(screen.getByRole("dialog").getAttribute("aria-label")).toBe("Go to note");
    expect(rows().map((r) => r.textContent)).toEqual(["≡Inbox", "≡PlanWork", "≡Plans", "≡IdeasHome"]);
  });

  it("ranks by the query, selects the first row and opens it on Enter", () => {
    const { input, rows, selected, onOpen, onClose } = setup();
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.change(input, { target: { value: "plan" } });
    expect(rows().map((r) => r.querySelector(".note-name")?.textContent)).toEqual(["Plan", "Plans"]);
    expect(selected()).toBe("Plan");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onClose).toHaveBeenCalled();
    expect(onOpen).toHaveBeenCalledWith("Work/Plan");
  });

  it("moves the selection with the arrows, wrapping at both ends", () => {
    const { input, selected } = setup();
    const steps: [string, string][] = [
      ["ArrowUp", "Ideas"],
      ["ArrowDown", "Inbox"],
      ["ArrowDown", "Plan"],
      ["ArrowUp", "Inbox"],
    ];
    for (const [key, name] of steps) {
      // fireEvent answers false when the default action was suppressed.
      expect(fireEvent.keyDown(input, { key })).toBe(false);
      expect(selected()).toBe(name);
    }
  });

  it("shows one muted row and opens nothing when no note matches", () => {
    const { input, rows, onOpen, onClose } = setup();
    fireEvent.change(input, { target: { value: "zzz" } });
    expect(rows().map((r) => [r.textContent, r.className])).toEqual([["No such note", "note-item muted"]]);
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onClose).toHaveBeenCalled();
    expect(onOpen).not.toHaveBeenCalled();
  });

  it("shows at most 12 rows", () => {
    const many = Array.from({ length: 30 }, (_, i) => `Note ${i}`);
    expect(setup(many).rows()).toHaveLength(12);
  });

  it("opens a pressed row and keeps the focus in the input", () => {
    const { rows, selected, onOpen, onClose } = setup();
    fireEvent.mouseEnter(rows()[2]);
    expect(selected()).toBe("Plans");
    expect(fireEvent.mouseDown(rows()[2])).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onOpen).toHaveBeenCalledWith("Plans");
  });

  it.each([
    ["Escape", (v: ReturnType<typeof setup>) => fireEvent.keyDown(v.input, { key: "Escape" })],
    [
      "a press on the backdrop",
      (v: ReturnType<typeof setup>) => fireEvent.mouseDown(v.view.container.querySelector(".quick-open-backdrop")!),
    ],
    ["losing the focus", (v: ReturnType<typeof setup>) => fireEvent.blur(v.input)],
  ])("closes on %s without opening", (_, act) => {
    const v = setup();
    act(v);
    expect(v.onClose).toHaveBeenCalled();
    expect(v.onOpen).not.toHaveBeenCalled();
  });

  it("does not close on a press inside the dialog", () => {
    const v = setup();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(v.onClose).not.toHaveBeenCalled();
  });
});
