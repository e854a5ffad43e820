// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import type { UpdateHandle } from "../platform/platformTypes";
import type { Release } from "./changelog";
import { UpdateDialog } from "./UpdateDialog";
import type { UpdateState } from "./updateChecks";
import { WhatsNewDialog } from "./WhatsNewDialog";

beforeEach(() => setUiLanguage("en"));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const releases: Release[] = [
  {
    version: "0.6.0",
    date: "2026-11-11",
    sections: [{ title: "Added", items: ["**Sync** with `=` and <b>tags</b>"] }],
  },
  { version: null, date: null, sections: [] },
];

describe("WhatsNewDialog", () => {
  it("draws releases with bold and code as elements and markup as text", () => {
    render(<WhatsNewDialog title="What’s New in Quillet" releases={releases} onClose={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "What’s New in Quillet" });
    expect(dialog.querySelector("h3")?.textContent).toBe("Version 0.6.0 · 2026-11-11");
    expect(dialog.querySelectorAll("h3")[1].textContent).toBe("Version —");
    const item = dialog.querySelector("li")!;
    expect(item.querySelector("strong")?.textContent).toBe("Sync");
    expect(item.querySelector("code")?.textContent).toBe("=");
    expect(item.querySelector("b")).toBeNull();
    expect(item.textContent).toBe("Sync with = and <b>tags</b>");
    expect(document.activeElement?.textContent).toBe("Got It");
  });

  it("says so when there is nothing", () => {
    render(<WhatsNewDialog title="Change History" releases={[]} onClose={() => {}} />);
    expect(screen.getByText("Nothing here yet.").className).toBe("muted");
  });

  it.each<[string, (dialog: HTMLElement) => void, number]>([
    ["the button", () => fireEvent.click(screen.getByText("Got It")), 1],
    ["Escape", (dialog) => fireEvent.keyDown(dialog, { key: "Escape" }), 1],
    ["the backdrop", (dialog) => fireEvent.mouseDown(dialog.parentElement!), 1],
    ["a press inside", (dialog) => fireEvent.mouseDown(dialog), 0],
  ])("closes with %s", (_name, press, calls) => {
    const onClose = vi.fn();
    render(<WhatsNewDialog title="Change History" releases={releases} onClose={onClose} />);
    press(screen.getByRole("dialog"));
    expect(onClose).toHaveBeenCalledTimes(calls);
  });
});

function update(install: () => Promise<void>, notes = "Line one\n<i>two</i>"): UpdateHandle {
  return { version: "0.7.0", notes, install };
}

describe("UpdateDialog", () => {
  it.each<[string, UpdateState, string, string[], string[]]>([
    [
      "available",
      { kind: "available", update: update(async () => {}), current: "0.6.0" },
      "Version 0.7.0 is available",
      ["You have 0.6.0."],
      ["Later", "Install and Relaunch"],
    ],
    [
      "available, version unknown, no notes",
      { kind: "available", update: update(async () => {}, ""), current: null },
      "Version 0.7.0 is available",
      [],
      ["Later", "Install and Relaunch"],
    ],
    [
      "latest",
      { kind: "latest", current: "0.6.0" },
      "You’re up to date",
      ["Quillet 0.6.0 is the newest version."],
      ["OK"],
    ],
    ["latest on the web page", { kind: "latest", current: null }, "You’re up to date", [], ["OK"]],
    [
      "failed",
      { kind: "failed" },
      "Couldn’t check for updates. Check your internet connection and try again.",
      [],
      ["OK"],
    ],
  ])("%s", (_name, state, heading, muted, buttons) => {
    render(<UpdateDialog state={state} onClose={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: heading });
    expect(dialog.querySelector("h2")?.textContent).toBe(heading);
    expect([...dialog.querySelectorAll("p.muted")].map((p) => p.textContent)).toEqual(muted);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(buttons);
    expect(document.activeElement?.textContent).toBe(buttons[buttons.length - 1]);
  });

  it("shows the notes as plain text", () => {
    render(
      <UpdateDialog state={{ kind: "available", update: update(async () => {}), current: null }} onClose={() => {}} />,
    );
    const notes = document.querySelector(".update-notes")!;
    expect(notes.textContent).toBe("Line one\n<i>two</i>");
    expect(notes.querySelector("i")).toBeNull();
  });

  it("installs, holds the dialog open meanwhile, and shows a failure", async () => {
    let fail!: (error: Error) => void;
    const install = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    const onClose = vi.fn();
    render(<UpdateDialog state={{ kind: "available", update: update(install), current: "0.6.0" }} onClose={onClose} />);
    fireEvent.click(screen.getByText("Install and Relaunch"));
    expect(install).toHaveBeenCalledTimes(1);
    const [later, primary] = screen.getAllByRole("button") as HTMLButtonElement[];
    expect(primary.textContent).toBe("Downloading and installing…");
    expect([later.disabled, primary.disabled]).toEqual([true, true]);
    const dialog = screen.getByRole("dialog");
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => fail(new Error("bad signature")));
    expect(screen.getByText("Couldn’t install the update. Please try again later.")).toBeTruthy();
    expect([later.disabled, primary.disabled]).toEqual([false, false]);
    expect(primary.textContent).toBe("Install and Relaunch");
    expect(console).toHaveBeenCalled();
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
