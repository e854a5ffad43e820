// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { currentPlatform } from "../platform/platform";
import { applyTheme, applyZoom } from "./theme";

afterEach(() => vi.restoreAllMocks());

describe("applyTheme", () => {
  it.each([
    ["dark", "dark", "dark"],
    ["light", "light", "light"],
    ["system", null, null],
  ] as const)("%s sets data-theme %s and asks the host for %s", (theme, attribute, hostTheme) => {
    const host = vi.spyOn(currentPlatform(), "setWindowTheme").mockResolvedValue();
    document.documentElement.setAttribute("data-theme", "dark");
    applyTheme(theme);
    expect(document.documentElement.getAttribute("data-theme")).toBe(attribute);
    expect(host).toHaveBeenCalledWith(hostTheme);
  });

  it("drops a refusal of the host", async () => {
    vi.spyOn(currentPlatform(), "setWindowTheme").mockRejectedValue("no window");
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    applyTheme("dark");
    await new Promise((r) => setTimeout(r, 0));
    process.off("unhandledRejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});

describe("applyZoom", () => {
  it.each([
    [90, "0.9"],
    [100, "1"],
    [115, "1.15"],
    [130, "1.3"],
  ])("%d %% sets --zoom to %s and zooms the host by the same factor", (percent, text) => {
    const host = vi.spyOn(currentPlatform(), "setZoom").mockResolvedValue();
    applyZoom(percent);
    expect(document.documentElement.style.getPropertyValue("--zoom")).toBe(text);
    expect(host).toHaveBeenCalledWith(Number(text));
  });
});
