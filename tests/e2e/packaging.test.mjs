// The Linux archive and its user install: the install lands in the data folder under the app's
// identifier, and its desktop entry starts the installed executable whatever characters the
// install path holds.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { waitFor } from "./lib/app.mjs";

const root = path.resolve(import.meta.dirname, "../..");

/** An unpacked archive whose "executable" records how it was started. */
function unpackedPackage(work) {
  const fake = path.join(work, "fake-quillet");
  writeFileSync(fake, '#!/bin/sh\nprintf "%s\\n" "$0" "$@" > "$QUILLET_TEST_MARKER"\n');
  chmodSync(fake, 0o755);
  const archive = execFileSync(path.join(root, "tools/make-package.sh"), [fake, path.join(work, "pkg")], {
    encoding: "utf8",
  }).trim();
  const unpacked = path.join(work, "unpacked");
  mkdirSync(unpacked);
  execFileSync("tar", ["-xzf", archive, "-C", unpacked]);
  return path.join(unpacked, "com.orvane.quillet.app");
}

test("the desktop entry of a user install starts it from a path with shell and entry metacharacters", async () => {
  const work = mkdtempSync(path.join(os.tmpdir(), "quillet-package-"));
  try {
    const app = unpackedPackage(work);
    for (const name of ["plain", "with spaces", "a&b|c;d", `q"uote's`, "back\\slash", "$HOME `x` *?"]) {
      const data = path.join(work, "data", name);
      mkdirSync(data, { recursive: true });
      const env = { ...process.env, XDG_DATA_HOME: data, HOME: work };
      execFileSync(path.join(app, "install-user.sh"), { env, stdio: "pipe" });
      const installed = path.join(data, "com.orvane.quillet.app", "quillet");
      assert.ok(existsSync(installed), name);
      assert.ok(existsSync(path.join(data, "icons/hicolor/128x128/apps/com.orvane.quillet.png")), name);

      // GLib's own launcher reads the entry as desktop environments do.
      const marker = path.join(work, "marker");
      rmSync(marker, { force: true });
      const entry = path.join(data, "applications", "com.orvane.quillet.desktop");
      execFileSync("gio", ["launch", entry, "quillet://open"], {
        env: { ...env, QUILLET_TEST_MARKER: marker },
        stdio: "pipe",
      });
      const started = await waitFor(() => existsSync(marker) && readFileSync(marker, "utf8"), {
        what: `the launch from ${name}`,
      });
      assert.equal(started, `${installed}\nquillet://open\n`, name);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("a second install replaces the first and refuses a folder that is no install of ours", () => {
  const work = mkdtempSync(path.join(os.tmpdir(), "quillet-package-"));
  try {
    const app = unpackedPackage(work);
    const data = path.join(work, "data");
    const env = { ...process.env, XDG_DATA_HOME: data, HOME: work };
    execFileSync(path.join(app, "install-user.sh"), { env, stdio: "pipe" });
    const dest = path.join(data, "com.orvane.quillet.app");
    writeFileSync(path.join(dest, "left-over"), "x");
    execFileSync(path.join(app, "install-user.sh"), { env, stdio: "pipe" });
    assert.equal(existsSync(path.join(dest, "left-over")), false);

    rmSync(dest, { recursive: true });
    mkdirSync(dest);
    writeFileSync(path.join(dest, "mine"), "x");
    assert.throws(() => execFileSync(path.join(app, "install-user.sh"), { env, stdio: "pipe" }));
    assert.ok(existsSync(path.join(dest, "mine")));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

/** Width and height from a PNG's header. */
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString(), "PNG", file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test("a user install puts the app's icon at every size, the tray's icons and the Russian entry in place", () => {
  const work = mkdtempSync(path.join(os.tmpdir(), "quillet-package-"));
  try {
    const app = unpackedPackage(work);
    const data = path.join(work, "data");
    const env = { ...process.env, XDG_DATA_HOME: data, HOME: work };
    execFileSync(path.join(app, "install-user.sh"), { env, stdio: "pipe" });
    const hicolor = path.join(data, "icons/hicolor");
    for (const size of [16, 24, 32, 48, 64, 128, 256]) {
      const icon = path.join(hicolor, `${size}x${size}/apps/com.orvane.quillet.png`);
      assert.ok(existsSync(icon), icon);
      assert.deepEqual(pngSize(icon), [size, size], icon);
    }
    for (const name of ["com.orvane.quillet", "com.orvane.quillet.tray", "com.orvane.quillet.tray-symbolic"]) {
      const icon = path.join(hicolor, `scalable/apps/${name}.svg`);
      assert.match(readFileSync(icon, "utf8"), /^<svg /, icon);
    }
    // The manifest lists every file of ours that the install exported.
    const manifest = JSON.parse(readFileSync(path.join(data, "com.orvane.quillet.app/install.json"), "utf8"));
    const exported = execFileSync("find", ["applications", "icons", "-type", "f", "-name", "com.orvane.quillet*"], {
      cwd: data,
      encoding: "utf8",
    })
      .trim()
      .split("\n")
      .sort();
    assert.deepEqual([...manifest.exports].sort(), exported);

    const entry = readFileSync(path.join(data, "applications/com.orvane.quillet.desktop"), "utf8");
    assert.match(entry, /^Name\[ru\]=Quillet$/m);
    assert.match(entry, /^Comment\[ru\]=Заметки, которые считают$/m);
    assert.match(entry, /^Icon=com\.orvane\.quillet$/m);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
