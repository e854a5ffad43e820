// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage, texts } from "../model/settings/language";
import { AccountError } from "./accountError";
import { accountErrorText, syncStatusText } from "./accountTexts";
import { AccountPanel, type AccountCloud } from "./AccountPanel";
import { AccountPlate } from "./AccountPlate";
import { initialCloudState, type CloudState } from "./cloudController";

beforeEach(() => setUiLanguage("en"));
afterEach(cleanup);

/** A controller whose state the test sets and whose operations it scripts. */
function fakeCloud(start: Partial<CloudState> = {}) {
  let state: CloudState = { ...initialCloudState, ...start };
  const listeners = new Set<(s: CloudState) => void>();
  const set = (patch: Partial<CloudState>) => {
    state = { ...state, ...patch };
    for (const l of listeners) l(state);
  };
  const cloud = {
    now: () => state,
    subscribe: (l: (s: CloudState) => void) => {
      listeners.add(l);
      l(state);
      return () => listeners.delete(l);
    },
    checkPlan: vi.fn(async () => {}),
    sync: vi.fn(async () => {}),
    signOut: vi.fn(async () => set({ email: null })),
    requestCode: vi.fn(async (_email: string) => {}),
    verify: vi.fn(async (email: string, _code: string) => set({ email })),
    googleInBrowser: vi.fn(async () => {}),
  } satisfies AccountCloud;
  return { cloud, set };
}

const noGoogle = { googleListen: null, onGoogleCode: () => () => {}, openUrl: async () => {} };
const t = () => texts().account;

describe("status texts", () => {
  it.each<[Partial<CloudState>, string]>([
    [{ busy: true, error: "offline" }, "Syncing…"],
    [{ error: "offline" }, "No connection. The notes go up when the internet is back."],
    [{ error: "something_new" }, "Something went wrong. I’ll try later."],
    [{ last: null }, "Not synced yet"],
    [{ last: new Date(2025, 2, 1, 9, 5).getTime() }, "Synced at 09:05"],
    [{ last: new Date(2025, 2, 1, 21, 5).getTime() }, "Synced at 21:05"],
  ])("%j → %s", (patch, want) => {
    expect(syncStatusText({ ...initialCloudState, ...patch })).toBe(want);
  });

  it("follows the language", () => {
    setUiLanguage("ru");
    expect(syncStatusText({ ...initialCloudState, last: new Date(2025, 2, 1, 9, 5).getTime() })).toBe(
      "Синхронизировано в 09:05",
    );
  });

  it("names account errors by code and everything else as other", () => {
    expect(accountErrorText(new AccountError("too_often", 429))).toBe(t().errors.too_often);
    expect(accountErrorText(new TypeError("x"))).toBe(t().errors.other);
  });
});

describe("AccountPlate", () => {
  it.each<[string, Partial<CloudState>, string, string, string | null]>([
    ["signed out", {}, "?", "Sign in", null],
    ["signed in without rights", { email: "ann@example.com" }, "A", "ann@example.com", null],
    [
      "with sync",
      { email: "ann@example.com", rights: { sync: true, dictation: false } },
      "A",
      "ann@example.com",
      "Pro",
    ],
    [
      "with dictation",
      { email: "ann@example.com", rights: { sync: true, dictation: true } },
      "A",
      "ann@example.com",
      "Cloud",
    ],
  ])("%s", (_name, patch, avatar, who, badge) => {
    const onOpen = vi.fn();
    const { container } = render(<AccountPlate cloud={fakeCloud(patch).cloud} onOpen={onOpen} />);
    expect(container.querySelector(".account-avatar")?.textContent).toBe(avatar);
    expect(container.querySelector(".account-email")?.textContent).toBe(who);
    expect(container.querySelector(".account-badge")?.textContent ?? null).toBe(badge);
    const status = container.querySelector(".account-status")?.textContent ?? "";
    if (!patch.email) expect(status).toBe(t().signInHint);
    else if (!patch.rights?.sync) expect(status).toBe(t().planNone);
    else expect(status).toContain(t().never);
    fireEvent.click(container.querySelector(".account-plate")!);
    expect(onOpen).toHaveBeenCalled();
  });

  it("shows the state as it changes", () => {
    const { cloud, set } = fakeCloud({ email: "ann@example.com", rights: { sync: true, dictation: false } });
    const { container } = render(<AccountPlate cloud={cloud} onOpen={() => {}} />);
    act(() => set({ busy: true }));
    expect(container.querySelector(".account-status")?.textContent).toContain("Syncing…");
  });
});

describe("AccountPanel signed out", () => {
  it("asks for a code, keeps only digits of the code, and signs in", async () => {
    const { cloud } = fakeCloud();
    render(<AccountPanel cloud={cloud} platform={noGoogle} />);
    const getCode = screen.getByRole("button", { name: "Get Code" });
    expect(getCode).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByPlaceholderText(t().emailPlaceholder), { target: { value: "  Ann@Example.com " } });
    fireEvent.click(getCode);
    await screen.findByText(t().codeSent("Ann@Example.com"));
    expect(cloud.requestCode).toHaveBeenCalledWith("Ann@Example.com");

    const input = screen.getByRole("textbox");
    const signIn = screen.getByRole("button", { name: "Sign In" });
    fireEvent.change(input, { target: { value: "12a 34-5" } });
    expect((input as HTMLInputElement).value).toBe("12345");
    expect(signIn).toHaveProperty("disabled", true);
    fireEvent.change(input, { target: { value: "12a 34-56" } });
    expect((input as HTMLInputElement).value).toBe("123456");
    expect(signIn).toHaveProperty("disabled", false);
    expect(document.activeElement).toBe(input);
    fireEvent.click(signIn);
    await waitFor(() => expect(cloud.verify).toHaveBeenCalledWith("Ann@Example.com", "123456"));
    await screen.findByText(t().signedIn);
  });

  it("shows a wrong code under the code form and keeps the form", async () => {
    const { cloud } = fakeCloud();
    cloud.verify.mockRejectedValueOnce(new AccountError("bad_code", 403));
    render(<AccountPanel cloud={cloud} platform={noGoogle} />);
    fireEvent.change(screen.getByPlaceholderText(t().emailPlaceholder), { target: { value: "a@b.c" } });
    fireEvent.submit(screen.getByRole("button", { name: "Get Code" }));
    const input = await screen.findByRole("textbox");
    fireEvent.change(input, { target: { value: "000000" } });
    fireEvent.submit(input);
    await screen.findByText(t().errors.bad_code);
    expect(screen.getByRole("button", { name: "Sign In" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Another email" }));
    expect(screen.queryByText(t().errors.bad_code)).toBeNull();
    expect(screen.getByRole("button", { name: "Get Code" })).toBeTruthy();
  });

  it("shows too often when codes are asked for too often", async () => {
    const { cloud } = fakeCloud();
    cloud.requestCode.mockRejectedValueOnce(new AccountError("too_often", 429));
    render(<AccountPanel cloud={cloud} platform={noGoogle} />);
    fireEvent.change(screen.getByPlaceholderText(t().emailPlaceholder), { target: { value: "a@b.c" } });
    fireEvent.submit(screen.getByRole("button", { name: "Get Code" }));
    await screen.findByText(t().errors.too_often);
  });

  it("has no Google card without the loopback listener", () => {
    render(<AccountPanel cloud={fakeCloud().cloud} platform={noGoogle} />);
    expect(screen.queryByText(t().google)).toBeNull();
  });

  it("signs in with Google: listens, opens the browser, ends its subscription at the first code", async () => {
    const { cloud } = fakeCloud();
    let handler: ((p: { code: string | null; error: string | null }) => void) | null = null;
    const unsubscribe = vi.fn();
    const platform = {
      googleListen: vi.fn(async () => 40123),
      onGoogleCode: vi.fn((h: typeof handler) => {
        handler = h;
        return unsubscribe;
      }),
      openUrl: vi.fn(async () => {}),
    };
    const delivered: unknown[] = [];
    cloud.googleInBrowser.mockImplementationOnce((async (
      listen: (d: (p: unknown) => void, s: AbortSignal) => Promise<number>,
      open: (u: string) => Promise<void>,
    ) => {
      const port = await listen((p) => delivered.push(p), new AbortController().signal);
      await open(`http://fake/?port=${port}`);
      handler!({ code: "c", error: null });
      throw new AccountError("offline");
    }) as never);
    render(<AccountPanel cloud={cloud} platform={platform} />);
    fireEvent.click(screen.getByRole("button", { name: "Google" }));
    await screen.findByText(t().errors.offline);
    expect(platform.googleListen).toHaveBeenCalledWith(t().googleDoneTitle, t().googleDoneText);
    expect(platform.openUrl).toHaveBeenCalledWith("http://fake/?port=40123");
    expect(delivered).toEqual([{ code: "c", error: null }]);
    expect(unsubscribe).toHaveBeenCalled();
  });
});

describe("AccountPanel signed in", () => {
  it("shows the plan, the status and the actions by rights", async () => {
    const { cloud, set } = fakeCloud({ email: "ann@example.com" });
    render(<AccountPanel cloud={cloud} platform={noGoogle} />);
    expect(screen.getByText(t().planNone)).toBeTruthy();
    expect(screen.queryByRole("button", { name: t().syncNow })).toBeNull();
    cloud.checkPlan.mockRejectedValueOnce(new AccountError("offline"));
    fireEvent.click(screen.getByRole("button", { name: t().checkPlan }));
    await screen.findByText(t().errors.offline);
    expect(cloud.checkPlan).toHaveBeenCalledWith(true);

    act(() => set({ rights: { sync: true, dictation: true }, busy: true }));
    expect(screen.getByText(t().planCloud)).toBeTruthy();
    expect(screen.queryByRole("button", { name: t().checkPlan })).toBeNull();
    expect(screen.getByRole("button", { name: t().syncNow })).toHaveProperty("disabled", true);
    act(() => set({ busy: false }));
    fireEvent.click(screen.getByRole("button", { name: t().syncNow }));
    expect(cloud.sync).toHaveBeenCalled();

    fireEvent.click(screen.getAllByRole("button", { name: t().signOut })[0]);
    await screen.findByRole("button", { name: t().getCode });
  });
});
