import { describe, expect, it } from "vitest";
import { windowKindFromQuery } from "./windowKind";

describe("windowKindFromQuery", () => {
  it.each([
    ["", "main"],
    ["?quick", "quick"],
    ["?preview", "preview"],
    ["?quick=1", "quick"],
    ["?quickly", "main"],
    ["?other", "main"],
  ])("%s -> %s", (search, kind) => {
    expect(windowKindFromQuery(search)).toBe(kind);
  });
});
