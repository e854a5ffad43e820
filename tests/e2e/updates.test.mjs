// The update flow of the native app against a local update host over HTTPS (a test certificate
// authority made by openssl), with keys made by Debian's minisign: a user install of the test
// build finds a newer version, shows its notes, installs it and runs the new executable in its
// place; a tampered archive changes nothing; the build run from its build folder has no updater.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { makeTestCertificates } from "../fakes/certificates.mjs";
import { App, executable, makeHome, waitFor } from "./lib/app.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const identifier = "com.orvane.quillet";
const work = mkdtempSync(path.join(os.tmpdir(), "quillet-updates-"));
const run = (cmd, args, options = {}) => execFileSync(cmd, args, { cwd: work, stdio: "pipe", ...options });

/** The archive of version 0.7.0: an app folder whose executable leaves a marker and ends. */
function makeNewVersion() {
  const tree = path.join(work, "new", `${identifier}.app`);
  mkdirSync(tree, { recursive: true });
  writeFileSync(path.join(tree, "install.json"), JSON.stringify({ identifier, version: "0.7.0" }));
  writeFileSync(path.join(tree, "quillet"), '#!/bin/sh\necho "0.7.0 started" > "$HOME/new-version-ran"\n');
  chmodSync(path.join(tree, "quillet"), 0o755);
  run("tar", ["-C", path.join(work, "new"), "-czf", "new.tar.gz", `${identifier}.app`]);
  run("minisign", [
    "-S",
    "-s",
    "update.key",
    "-m",
    "new.tar.gz",
    "-x",
    "new.tar.gz.minisig",
    "-t",
    "quillet 0.7.0 linux-x86_64",
  ]);
  return {
    archive: readFileSync(path.join(work, "new.tar.gz")),
    signature: readFileSync(path.join(work, "new.tar.gz.minisig"), "utf8"),
  };
}

let server;
let origin;
let pubkey;
let release;
/** The test build packaged as a release: made once, installed afresh by each test. */
let testBuildArchive;
/** What the update host serves now: path → body. */
const served = new Map();

function offer({ archive = release.archive } = {}) {
  served.set(
    "/quillet/latest.json",
    JSON.stringify({
      version: "0.7.0",
      notes: "Новые заметки считают быстрее.",
      notes_en: "Notes calculate faster.",
      pub_date: "2026-12-01T10:00:00Z",
      platforms: { "linux-x86_64": { url: `${origin}/quillet-0.7.0.tar.gz`, signature: release.signature } },
    }),
  );
  // The archive's address answers with a redirect, as a download host often does.
  served.set("/quillet-0.7.0.tar.gz", { redirect: "/files/quillet-0.7.0.tar.gz" });
  served.set("/files/quillet-0.7.0.tar.gz", archive);
}

before(async () => {
  makeTestCertificates(work);
  run("minisign", ["-G", "-W", "-p", "update.pub", "-s", "update.key"]);
  pubkey = readFileSync(path.join(work, "update.pub")).toString("base64");
  release = makeNewVersion();
  testBuildArchive = execFileSync(path.join(root, "tools/make-package.sh"), [executable, path.join(work, "package")], {
    encoding: "utf8",
  }).trim();
  server = https.createServer(
    { key: readFileSync(path.join(work, "server.key")), cert: readFileSync(path.join(work, "server.pem")) },
    (req, res) => {
      const body = served.get(req.url);
      if (body?.redirect) res.writeHead(302, { Location: body.redirect }).end();
      else res.writeHead(body === undefined ? 404 : 200).end(body ?? "");
    },
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `https://127.0.0.1:${server.address().port}`;
});

after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

/** The test build, installed for the user of `home` from its archive as a release would be. */
function installTestBuild(home) {
  const out = path.join(home, "package");
  mkdirSync(out);
  execFileSync("tar", ["-xzf", testBuildArchive, "-C", out]);
  const data = path.join(home, ".local/share");
  execFileSync(path.join(out, `${identifier}.app`, "install-user.sh"), {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: data },
    stdio: "pipe",
  });
  rmSync(out, { recursive: true });
  return path.join(data, `${identifier}.app`);
}

/** Answers the first-run question in the given language; the daily check is not due yet. */
const pageSetup = (language) => `try {
  if (location.protocol === "app:" && !localStorage.getItem("quillet:prefs")) {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: "${language}", errorReportsAsked: true }));
    localStorage.setItem("quillet:updates-last-check", String(Date.now()));
  }
} catch {}`;

function start(home, { language = "en", program } = {}) {
  return new App(home, {
    exe: program,
    env: {
      QUILLET_TEST_PAGE_SETUP: pageSetup(language),
      QUILLET_TEST_UPDATES_ORIGIN: origin,
      QUILLET_TEST_UPDATES_CA: path.join(work, "ca.pem"),
      QUILLET_TEST_UPDATE_PUBKEY: pubkey,
    },
  });
}

/** Asks for a check as the menu item does, and waits for the dialog's heading. */
async function manualCheck(app) {
  await app.eval("main", `await window.__QUILLET__.emit("check-updates")`);
  return waitFor(() => app.eval("main", `return document.querySelector(".modal.whats-new h2")?.textContent ?? null`), {
    what: "the update dialog",
  });
}

const dialogText = (app, selector) =>
  app.eval("main", `return document.querySelector(".modal.whats-new ${selector}")?.textContent ?? null`);

test("a manual check shows the newer version with the notes in the interface language", async () => {
  for (const [language, heading, notes] of [
    ["en", "Version 0.7.0 is available", "Notes calculate faster."],
    ["ru", "Доступна версия 0.7.0", "Новые заметки считают быстрее."],
  ]) {
    const home = makeHome();
    const installed = installTestBuild(home);
    offer();
    const app = start(home, { language, program: path.join(installed, "quillet") });
    try {
      await app.ready();
      assert.equal(await manualCheck(app), heading);
      assert.equal(await dialogText(app, ".update-notes"), notes);
    } finally {
      await app.stop();
    }
  }
});

test("Install swaps in the new version and the app restarts into its executable", async () => {
  const home = makeHome();
  const installed = installTestBuild(home);
  offer();
  const app = start(home, { program: path.join(installed, "quillet") });
  try {
    await app.ready();
    assert.equal(await manualCheck(app), "Version 0.7.0 is available");
    await app.eval("main", `document.querySelector(".modal.whats-new .is-primary").click()`);
    const marker = path.join(home, "new-version-ran");
    await waitFor(() => existsSync(marker), { what: "the new executable's marker", timeout: 60000 });
    assert.equal(readFileSync(marker, "utf8"), "0.7.0 started\n");
    // The process that was the app became the new executable, which has ended.
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    assert.equal(JSON.parse(readFileSync(path.join(installed, "install.json"), "utf8")).version, "0.7.0");
    assert.equal(existsSync(path.join(installed, "install-user.sh")), false, "the old tree is gone");
    assert.deepEqual(
      readdirSync(path.dirname(installed)).filter((name) => name.includes(`${identifier}.app`)),
      [`${identifier}.app`],
    );
  } finally {
    await app.stop();
  }
});

test("a tampered archive fails the install and leaves the install folder as it was", async () => {
  const home = makeHome();
  const installed = installTestBuild(home);
  const tampered = Buffer.from(release.archive);
  tampered[tampered.length >> 1] ^= 0x40;
  offer({ archive: tampered });
  const before = statSync(path.join(installed, "quillet"));
  const app = start(home, { program: path.join(installed, "quillet") });
  try {
    await app.ready();
    assert.equal(await manualCheck(app), "Version 0.7.0 is available");
    await app.eval("main", `document.querySelector(".modal.whats-new .is-primary").click()`);
    await waitFor(
      async () =>
        (await dialogText(app, "p.muted:last-of-type")) === "Couldn’t install the update. Please try again later.",
      { what: "the install failure line" },
    );
    assert.equal(
      await app.eval("main", `return document.querySelector(".modal.whats-new .is-primary").disabled`),
      false,
    );
    const after = statSync(path.join(installed, "quillet"));
    assert.equal(after.ino, before.ino);
    assert.ok(existsSync(path.join(installed, "install-user.sh")));
    assert.deepEqual(
      readdirSync(path.dirname(installed)).filter((name) => name.includes(`${identifier}.app`)),
      [`${identifier}.app`],
    );
    assert.equal(existsSync(path.join(home, "new-version-ran")), false);
  } finally {
    await app.stop();
  }
});

test("the build run from its build folder has no updater: a manual check fails", async () => {
  offer();
  const app = start(makeHome());
  try {
    await app.ready();
    const answer = await app.eval(
      "main",
      `try { await window.__QUILLET__.invoke("updater|check"); return "answered"; } catch (e) { return String(e); }`,
    );
    assert.equal(answer, "not available");
    assert.equal(await manualCheck(app), "Couldn’t check for updates. Check your internet connection and try again.");
  } finally {
    await app.stop();
  }
});
