import { afterEach, describe, expect, it, vi } from "vitest";
import { windowKindFromAddress, windowKindFromLabel, windowKindFromQuery, windowKindFromUrl } from "./windowKind";

afterEach(() => vi.unstubAllGlobals());

describe("windowKindFromQuery", () => {
  it.each([
    ["", "main"],
    ["?quick", "quick"],
    ["?preview", "preview"],
    ["?quick=1", "quick"],
    ["?lang=en&preview", "preview"],
    ["?preview&quick", "quick"],
    ["?quickly", "main"],
    ["?other", "main"],
  ])("%s -> %s", (search, kind) => {
    expect(windowKindFromQuery(search)).toBe(kind);
  });
});

describe("windowKindFromAddress", () => {
  it.each([
    ["/quick.html", "", "quick"],
    ["/app/preview.html", "", "preview"],
    ["/quick.html", "?preview", "quick"],
    ["/index.html", "?quick", "quick"],
    ["/", "", "main"],
    ["/index.html", "", "main"],
    ["/notquick.html", "", "main"],
  ])("%s%s -> %s", (pathname, search, kind) => {
    expect(windowKindFromAddress(pathname, search)).toBe(kind);
  });
});

describe("windowKindFromLabel", () => {
  it.each([
    ["main", "main"],
    ["quick", "quick"],
    ["preview", "preview"],
    ["settings", "main"],
    ["Quick", "main"],
    ["", "main"],
  ])("%s -> %s", (label, kind) => {
    expect(windowKindFromLabel(label)).toBe(kind);
  });
});

describe("windowKindFromUrl", () => {
  it("reads the current address on every call", () => {
    const location = { pathname: "/index.html", search: "?quick" };
    vi.stubGlobal("location", location);
    expect(windowKindFromUrl()).toBe("quick");
    location.search = "";
    expect(windowKindFromUrl()).toBe("main");
    location.pathname = "/preview.html";
    expect(windowKindFromUrl()).toBe("preview");
  });
});
