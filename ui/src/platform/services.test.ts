import { describe, expect, it } from "vitest";
import { FakeShell } from "./fakeShell.testing";
import { BUILD_SERVICES, currentServices } from "./services";

describe("services", () => {
  const told = {
    sync: { url: "http://127.0.0.1:4100", publishableKey: "sb_publishable_test" },
    apiBase: "http://127.0.0.1:4200/v1",
  };
  const shellWith = (services: unknown) => Object.assign(new FakeShell("main"), { services });

  it("takes the host's services as told", () => {
    expect(currentServices(shellWith(told))).toEqual(told);
  });

  it.each<[string, unknown]>([
    ["missing", undefined],
    ["without a key", { sync: { url: "http://x" }, apiBase: "http://y/v1" }],
    ["with a number for the base", { sync: told.sync, apiBase: 4 }],
    ["null", null],
  ])("takes the build's services when the host's are %s", (_, services) => {
    expect(currentServices(shellWith(services))).toEqual(BUILD_SERVICES);
  });

  it("gives a plain web page the build's services, read from the build settings", () => {
    expect(currentServices(null)).toBe(BUILD_SERVICES);
    expect(BUILD_SERVICES.sync.url).toMatch(/^https?:\/\/[^/]+$/);
    expect(BUILD_SERVICES.apiBase).toMatch(/^https?:\/\/[^/]+\/v1$/);
    expect(typeof BUILD_SERVICES.sync.publishableKey).toBe("string");
  });
});
