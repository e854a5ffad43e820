// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { INBOX_ID } from "../model/notes";
import { setUiLanguage } from "../model/settings/language";
import { loadQuickTarget } from "../model/settings/storedValues";
import { currentPlatform } from "../platform/platform";
import { QuickEntryWindow } from "./QuickEntryWindow";

function setPrefs(prefs: Record<string, unknown>) {
  localStorage.setItem("quillet:prefs", JSON.stringify({ language: "en", ...prefs }));
}

let hide: ReturnType<typeof vi.spyOn>;
let notify: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  setPrefs({});
  setUiLanguage("en");
  vi.spyOn(currentPlatform(), "loadRates").mockResolvedValue(null);
  vi.spyOn(currentPlatform(), "setZoom").mockResolvedValue();
  vi.spyOn(currentPlatform(), "setWindowTheme").mockResolvedValue();
  hide = vi.spyOn(currentPlatform(), "hideWindow").mockResolvedValue();
  notify = vi.spyOn(currentPlatform(), "notifyNoteChanged").mockResolvedValue();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function open(notes: Record<string, string> = {}) {
  for (const [id, text] of Object.entries(notes)) await currentPlatform().writeNote(id, text);
  const view = render(<QuickEntryWindow />);
  const input = view.container.querySelector<HTMLInputElement>(".quick-input")!;
  await waitFor(() => expect(document.activeElement).toBe(input));
  const type = (text: string) => fireEvent.change(input, { target: { value: text } });
  const key = (k: string) => fireEvent.keyDown(input, { key: k });
  const shown = () => view.container.querySelector(".quick-result, .quick-error")?.textContent ?? null;
  return { view, input, type, key, shown };
}

describe("QuickEntryWindow", () => {
  it.each([
    ["2*21", "42"],
    ["buy milk", null],
    ["SUM(", null],
  ])("typing %j shows %j", async (text, shown) => {
    const w = await open();
    w.type(text);
    expect(w.shown()).toBe(shown);
  });

  it("Enter appends the line to the Inbox, tells the other windows, clears and hides", async () => {
    const w = await open({ [INBOX_ID]: "milk" });
    w.type("  2*21 ");
    w.key("Enter");
    await waitFor(() => expect(hide).toHaveBeenCalledTimes(1));
    expect(await currentPlatform().readNote(INBOX_ID)).toBe("milk\n2*21");
    expect(notify).toHaveBeenCalledWith(INBOX_ID);
    expect(w.input.value).toBe("");
  });

  it("Enter on a blank line hides and writes nothing", async () => {
    const write = vi.spyOn(currentPlatform(), "writeNote");
    const w = await open();
    w.type("   ");
    w.key("Enter");
    await waitFor(() => expect(hide).toHaveBeenCalledTimes(1));
    expect(write).not.toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
  });

  it("with day headings on, the day's first entry opens a heading and the next go under it", async () => {
    setPrefs({ quickDays: true });
    vi.useFakeTimers({ now: new Date(2025, 9, 6, 9), toFake: ["Date"] });
    try {
      const w = await open({ [INBOX_ID]: "old" });
      for (const line of ["first", "second"]) {
        hide.mockClear();
        w.type(line);
        w.key("Enter");
        await waitFor(() => expect(hide).toHaveBeenCalled());
      }
      expect(await currentPlatform().readNote(INBOX_ID)).toBe("old\n\n### Mon, October 6\nfirst\nsecond");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["the write", "writeNote", "Could not save: disk full"],
    ["the read", "readNote", "Could not save: disk full"],
  ] as const)(
    "a failure of %s keeps the window and the text; typing removes the error",
    async (_what, member, text) => {
      const w = await open({ [INBOX_ID]: "milk" });
      const write = vi.spyOn(currentPlatform(), "writeNote");
      vi.spyOn(currentPlatform(), member).mockRejectedValue(new Error("disk full"));
      w.type("2*21");
      w.key("Enter");
      await screen.findByRole("alert");
      expect(w.shown()).toBe(text);
      expect(w.input.value).toBe("2*21");
      expect(w.input.disabled).toBe(false);
      expect(hide).not.toHaveBeenCalled();
      expect(notify).not.toHaveBeenCalled();
      if (member === "readNote") expect(write).not.toHaveBeenCalled();
      vi.restoreAllMocks();
      expect(await currentPlatform().readNote(INBOX_ID)).toBe("milk");
      w.type("2*22");
      expect(w.shown()).toBe("44");
    },
  );

  it("a failed notice to the other windows still closes: the line is saved once", async () => {
    notify.mockRejectedValue(new Error("no listeners"));
    const w = await open({ [INBOX_ID]: "milk" });
    w.type("eggs");
    w.key("Enter");
    await waitFor(() => expect(hide).toHaveBeenCalledTimes(1));
    expect(await currentPlatform().readNote(INBOX_ID)).toBe("milk\neggs");
    expect(w.input.value).toBe("");
    expect(w.shown()).toBeNull();
  });

  it("Escape clears the line and hides", async () => {
    const w = await open();
    w.type("draft");
    w.key("Escape");
    expect(hide).toHaveBeenCalledTimes(1);
    expect(w.input.value).toBe("");
  });

  it("offers a choice only beside the Inbox, and the chosen note gets the line", async () => {
    const alone = await open();
    expect(alone.view.container.querySelector(".quick-target")).toBeNull();
    cleanup();

    const w = await open({ Work: "", Яблоки: "" });
    const select = await screen.findByRole("combobox", { name: "Write into" });
    expect([...select.querySelectorAll("option")].map((o) => o.textContent)).toEqual(["Inbox", "Яблоки", "Work"]);
    expect(w.input.placeholder).toBe("Add to “Inbox”: text or a calculation, Enter saves");
    fireEvent.change(select, { target: { value: "Work" } });
    expect(w.input.placeholder).toBe("Add to “Work”: text or a calculation, Enter saves");
    expect(loadQuickTarget()).toBe("Work");
    expect(document.activeElement).toBe(w.input);
    w.type("call Ann");
    w.key("Enter");
    await waitFor(() => expect(notify).toHaveBeenCalledWith("Work"));
    expect(await currentPlatform().readNote("Work")).toBe("call Ann");
  });

  it("on focus reads the preferences again and drops a target that was deleted", async () => {
    localStorage.setItem("quillet:quick-target", JSON.stringify("Work"));
    const w = await open({ Work: "" });
    await waitFor(() => expect(w.input.placeholder).toContain("“Work”"));
    await currentPlatform().trashNote("Work");
    setPrefs({ language: "ru", theme: "dark" });
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await waitFor(() => expect(w.input.placeholder).toBe("Запись в «Входящие»: текст или расчёт, Enter — сохранить"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    // The fallback is not stored: the user's choice comes back if the note does.
    expect(loadQuickTarget()).toBe("Work");
  });
});
