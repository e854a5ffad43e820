import { describe, expect, it } from "vitest";
import { detectOs } from "./os";

describe("detectOs", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", "mac"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", "linux"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36", "linux"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "mac"],
    ["Mozilla/5.0 (Macintosh; Linux) both words", "mac"],
    ["Mozilla/5.0 (X11; FreeBSD amd64)", "other"],
    ["mozilla (macintosh; linux)", "other"],
    ["", "other"],
  ])("%s -> %s", (agent, os) => {
    expect(detectOs(agent)).toBe(os);
  });
});
