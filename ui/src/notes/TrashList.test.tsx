// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import type { TrashEntry } from "../model/notes/trash";
import { TrashList } from "./TrashList";

const older: TrashEntry = {
  key: "Plan 2025-01-01-10-00-00.md",
  name: "Plan",
  kind: "note",
  deleted: Date.UTC(2025, 0, 1, 10),
};
const newer: TrashEntry = {
  key: "Work 2025-02-01-10-00-00",
  name: "Work",
  kind: "group",
  deleted: Date.UTC(2025, 1, 1, 10),
};

beforeEach(() => setUiLanguage("en"));
afterEach(cleanup);

async function openList(listTrash: () => Promise<TrashEntry[]>, onRestore = vi.fn()) {
  render(<TrashList compact listTrash={listTrash} onRestore={onRestore} />);
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Trash" }));
  });
  const names = () => [...document.querySelectorAll(".trash-list .note-name")].map((n) => n.textContent);
  return { names, onRestore };
}

describe("TrashList", () => {
  it("lists the entries newest first and reloads after a restore", async () => {
    const listTrash = vi.fn().mockResolvedValueOnce([older, newer]).mockResolvedValue([older]);
    const { names, onRestore } = await openList(listTrash);
    expect(names()).toEqual(["Work", "Plan"]);
    await act(async () => {
      fireEvent.click(screen.getAllByRole("button", { name: "Restore" })[0]);
    });
    expect(onRestore).toHaveBeenCalledWith(newer);
    expect(names()).toEqual(["Plan"]);
  });

  it.each([
    ["an empty trash", () => Promise.resolve([])],
    ["a trash that cannot be read", () => Promise.reject(new Error("denied"))],
  ])("shows %s as empty", async (_name, listTrash) => {
    await openList(listTrash);
    expect(screen.getByText("The trash is empty")).toBeTruthy();
  });

  it("closes the compact list on a press outside", async () => {
    await openList(() => Promise.resolve([older]));
    fireEvent.mouseDown(document.body);
    expect(document.querySelector(".trash-list")).toBeNull();
  });
});
