// The cloud controller of a window that holds a notes store, made from the page's platform and
// the services the page is told.
import type { Platform } from "../platform/platformTypes";
import { AccountClient, pkcePair } from "./accountClient";
import { CloudController } from "./cloudController";

export function createWindowCloud(platform: Platform): CloudController {
  let version: string | null = null;
  platform.appVersion().then(
    (value) => {
      version = value;
    },
    () => {},
  );
  return new CloudController(platform, {
    account: (store) => new AccountClient({ store }),
    pkce: () => pkcePair(),
    cloudStt: platform.cloudStt,
    appVersion: () => version,
  });
}
