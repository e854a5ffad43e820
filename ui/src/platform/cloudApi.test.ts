import { expect, it } from "vitest";
import { FakeShell } from "./fakeShell.testing";
import { createCloudApiClient } from "./cloudApi";
import { BUILD_SERVICES } from "./services";

const options = { bundleId: "com.orvane.quillet", appVersion: "1" };

it("aims the client at the API the host told the page, else at the build's", () => {
  const told = Object.assign(new FakeShell("main"), {
    services: { sync: { url: "http://127.0.0.1:1", publishableKey: "" }, apiBase: "http://127.0.0.1:4200/v1/" },
  });
  expect(createCloudApiClient(options, told).url("cloud/config")).toBe("http://127.0.0.1:4200/v1/cloud/config");
  expect(createCloudApiClient(options, null).url("cloud/config")).toBe(`${BUILD_SERVICES.apiBase}/cloud/config`);
  expect(createCloudApiClient({ ...options, base: "http://x/v1" }, told).url("a")).toBe("http://x/v1/a");
});
