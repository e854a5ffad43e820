// gnome-keyring as the Secret Service of an end-to-end test, on a session bus of the test's own.
// The run's shared bus cannot be used: the first app that reads a secret there has D-Bus start a
// gnome-keyring of its own, locked and without a keyring, which then answers for every later file.
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { homeEnv, waitFor } from "./app.mjs";

function gdbus(env, args) {
  return execFileSync("gdbus", ["call", "--session", ...args], { env, encoding: "utf8" });
}

/**
 * Starts a private session bus and gnome-keyring unlocked on it for `home` (an empty password
 * would leave it without a default keyring, and every store would fail). Give `env` to the app;
 * `items(key)` lists the app's keyring items of a store key; `stop()` ends both.
 */
export async function startKeyring(home) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "quillet-bus-"));
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1", `--address=unix:path=${dir}/bus`], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const [address] = await once(readline.createInterface({ input: bus.stdout }), "line");
  const env = { DBUS_SESSION_BUS_ADDRESS: address.trim() };
  const busEnv = { ...process.env, ...env };
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: { ...homeEnv(home), ...env },
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("quillet-test");
  const running = await waitFor(
    () =>
      gdbus(busEnv, [
        "--dest",
        "org.freedesktop.DBus",
        "--object-path",
        "/org/freedesktop/DBus",
        "--method",
        "org.freedesktop.DBus.ListNames",
      ]).includes("'org.freedesktop.secrets'"),
    { what: "the Secret Service" },
  );
  const stop = async () => {
    for (const child of [keyring, bus]) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      const exited = once(child, "exit");
      child.kill("SIGTERM");
      await exited;
    }
    rmSync(dir, { recursive: true, force: true });
  };
  if (!running) {
    await stop();
    throw new Error("gnome-keyring did not start on the test's bus");
  }
  return {
    env,
    /** The object paths of the app's keyring items of store key `key`. */
    items(key) {
      const out = gdbus(busEnv, [
        "--dest",
        "org.freedesktop.secrets",
        "--object-path",
        "/org/freedesktop/secrets",
        "--method",
        "org.freedesktop.Secret.Service.SearchItems",
        `{'service': 'com.orvane.quillet.sync', 'account': '${key}'}`,
      ]);
      return [...out.matchAll(/'(\/org\/freedesktop\/secrets\/collection\/[^']+)'/g)].map((m) => m[1]);
    },
    stop,
  };
}
