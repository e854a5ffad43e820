import { describe, expect, it } from "vitest";
import { wasReloadedAfterCrash } from "./pageReload";

describe("wasReloadedAfterCrash", () => {
  it.each([
    ["", false],
    ["?quick", false],
    ["?reloaded", true],
    ["?quick&reloaded", true],
    ["?notreloaded=1", false],
  ])("%s -> %s", (search, expected) => {
    expect(wasReloadedAfterCrash(search)).toBe(expected);
  });
});
