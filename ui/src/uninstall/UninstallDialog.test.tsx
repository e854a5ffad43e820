// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { currentPlatform, type UninstallOutcome } from "../platform";
import { UninstallDialog } from "./UninstallDialog";

beforeEach(() => setUiLanguage("en"));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const installed: UninstallOutcome = {
  place: "installed",
  bundleFound: true,
  appTrashed: false,
  revealed: true,
  notRemoved: ["~/.config/com.orvane.quillet", "/elsewhere/com.orvane.quillet"],
};

const items = () => [...document.querySelectorAll(".uninstall-list li")].map((li) => li.textContent);
const confirmButton = () => screen.getByRole("button", { name: /^(Uninstall|Uninstalling…)$/ });

function asOs(os: string) {
  vi.spyOn(currentPlatform(), "os", "get").mockReturnValue(os as never);
}

describe("UninstallDialog", () => {
  it("asks with Cancel focused, and the list follows the checkbox", () => {
    asOs("linux");
    render(<UninstallDialog onClose={() => {}} />);
    expect(screen.getByRole("alertdialog", { name: "Uninstall Quillet?" })).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Cancel");
    // Nothing here resets a permission, so that line is left out.
    expect(items()).toEqual(["The Quillet app — to the Trash", "Its settings, open tabs and window position"]);
    fireEvent.click(screen.getByRole("checkbox"));
    expect(items()).toEqual(["The Quillet app — to the Trash"]);
    fireEvent.click(screen.getByRole("checkbox"));
    expect(items()).toHaveLength(2);
  });

  it("names the permission line where one is reset", () => {
    asOs("mac");
    render(<UninstallDialog onClose={() => {}} />);
    expect(items()).toContain("Permission to access the Documents folder");
  });

  it.each<[string, (dialog: HTMLElement) => void, number]>([
    ["Cancel", () => fireEvent.click(screen.getByText("Cancel")), 1],
    ["Escape", (dialog) => fireEvent.keyDown(dialog, { key: "Escape" }), 1],
    ["the backdrop", (dialog) => fireEvent.mouseDown(dialog.parentElement!), 1],
    ["a press inside", (dialog) => fireEvent.mouseDown(dialog), 0],
  ])("closes with %s", (_name, press, calls) => {
    const onClose = vi.fn();
    render(<UninstallDialog onClose={onClose} />);
    press(screen.getByRole("alertdialog"));
    expect(onClose).toHaveBeenCalledTimes(calls);
  });

  it("holds everything while working, then shows the result that only Quit leaves", async () => {
    let answer!: (o: UninstallOutcome) => void;
    const uninstall = vi
      .spyOn(currentPlatform(), "uninstall")
      .mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const finish = vi.spyOn(currentPlatform(), "finishUninstall").mockRejectedValue(new Error("gone"));
    const onClose = vi.fn();
    render(<UninstallDialog onClose={onClose} />);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(confirmButton());

    expect(uninstall).toHaveBeenCalledWith(true);
    expect(confirmButton().textContent).toBe("Uninstalling…");
    expect((confirmButton() as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Cancel") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("checkbox") as HTMLInputElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => answer(installed));
    const done = screen.getByRole("alertdialog", { name: /^Done — Quillet is gone from this/ });
    expect(done.textContent).toMatch(/couldn’t be moved to the Trash\. .* after quitting/);
    expect([...done.querySelectorAll("li code")].map((c) => c.textContent)).toEqual(installed.notRemoved);
    expect(document.activeElement?.textContent).toBe("Quit");
    fireEvent.keyDown(done, { key: "Escape" });
    fireEvent.mouseDown(done.parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByText("Quit")));
    expect(finish).toHaveBeenCalledTimes(1);
  });

  it("lets the user try again after a failure, and only close when not installed", async () => {
    const uninstall = vi.spyOn(currentPlatform(), "uninstall").mockRejectedValueOnce(new Error("no home"));
    render(<UninstallDialog onClose={() => {}} />);
    await act(async () => fireEvent.click(confirmButton()));
    expect(screen.getByText("Couldn’t uninstall Quillet. Please try again.").className).toBe("muted");
    expect((confirmButton() as HTMLButtonElement).disabled).toBe(false);

    uninstall.mockResolvedValueOnce({ ...installed, place: "notInstalled", bundleFound: false, notRemoved: [] });
    await act(async () => fireEvent.click(confirmButton()));
    expect(screen.getByText("Uninstalling works only in the installed app. Nothing was removed.")).toBeTruthy();
    expect((confirmButton() as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Cancel") as HTMLButtonElement).disabled).toBe(false);
  });
});
