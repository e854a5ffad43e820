// gnome-keyring as the Secret Service of an end-to-end test: started unlocked on the run's private
// session bus for one throw-away home, and the app's items looked up over D-Bus.
import { execFileSync, spawn } from "node:child_process";
import { homeEnv, waitFor } from "./app.mjs";

function busHasSecrets() {
  const names = execFileSync(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.ListNames",
    ],
    { encoding: "utf8" },
  );
  return names.includes("'org.freedesktop.secrets'");
}

/**
 * Starts gnome-keyring for `home` (an empty password would leave it without a default keyring,
 * and every store would fail); resolves a function that stops it.
 */
export async function startKeyring(home) {
  if (busHasSecrets()) throw new Error("a Secret Service already runs on this bus");
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: homeEnv(home),
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("quillet-test");
  await waitFor(() => busHasSecrets(), { what: "the Secret Service" });
  return async () => {
    if (keyring.exitCode === null) {
      const exited = new Promise((resolve) => keyring.on("exit", resolve));
      keyring.kill("SIGTERM");
      await exited;
    }
  };
}

/** The object paths of the app's keyring items of store key `key`. */
export function secretItems(key) {
  const out = execFileSync(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.secrets",
      "--object-path",
      "/org/freedesktop/secrets",
      "--method",
      "org.freedesktop.Secret.Service.SearchItems",
      `{'service': 'com.orvane.quillet.sync', 'account': '${key}'}`,
    ],
    { encoding: "utf8" },
  );
  return [...out.matchAll(/'(\/org\/freedesktop\/secrets\/collection\/[^']+)'/g)].map((m) => m[1]);
}
