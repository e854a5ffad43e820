// Google sign-in in the real app: the authorize address opens in the default browser (a stand-in
// that follows it like a plain HTTP client), the fake service sends the browser back to the app's
// listener with a one-time code, and the pages are told it. The host store keeps secrets in the
// keyring (gnome-keyring on the run's bus) and in no file.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { App, makeHome, waitFor } from "./lib/app.mjs";
import { secretItems, startKeyring } from "./lib/keyring.mjs";
import { createSyncService, listenSyncService } from "../fakes/syncService.mjs";

const KEY = "sb_publishable_" + "e".repeat(31);
const EMAIL = "google.person@example.org";

let service;
let server;
let home;
let stopKeyring;
let app;

/** Makes the stand-in browser the home's default handler of http addresses. */
function installBrowser(dir) {
  const applications = path.join(dir, ".local/share/applications");
  mkdirSync(applications, { recursive: true });
  const follow = path.resolve(import.meta.dirname, "lib/follow_url.mjs");
  writeFileSync(
    path.join(applications, "quillet-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Test browser",
      `Exec=${process.execPath} ${follow} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    path.join(dir, ".config/mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=quillet-test-browser.desktop\n" +
      "x-scheme-handler/https=quillet-test-browser.desktop\n",
  );
}

const browserLog = () => {
  const file = path.join(home, "browser.log");
  return existsSync(file)
    ? readFileSync(file, "utf8")
        .trim()
        .split("\n")
        .map((l) => JSON.parse(l))
    : [];
};

/** Files under the home that hold `text` (grep answers 1 when there are none). */
function filesHolding(text) {
  try {
    return execFileSync("grep", ["-rlF", "--", text, home], { encoding: "utf8" }).trim().split("\n");
  } catch (error) {
    if (error.status === 1) return [];
    throw error;
  }
}

before(async () => {
  service = createSyncService({ publishableKey: KEY, googleEmail: EMAIL });
  server = await listenSyncService(service);
  home = makeHome();
  installBrowser(home);
  stopKeyring = await startKeyring(home);
  app = new App(home, {
    env: { QUILLET_TEST_SYNC_ORIGIN: server.url, QUILLET_TEST_API_ORIGIN: server.url, QUILLET_TEST_SYNC_KEY: KEY },
  });
  await app.ready("main");
});

after(async () => {
  await app?.stop();
  await stopKeyring?.();
  await server?.close();
});

test("the default browser is sent back to the app's listener, which hands the code to the pages", async () => {
  const answer = await app.eval(
    "main",
    `const shell = window.__QUILLET__;
     const payload = new Promise((resolve) => shell.listen("google-code", resolve));
     const port = await shell.invoke("google_listen", { title: "Signed in <Quillet>", text: "Go back to the app." });
     const back = encodeURIComponent("http://127.0.0.1:" + port + "/callback");
     await shell.invoke("opener|open_url", {
       url: ${JSON.stringify(server.url)} + "/auth/v1/authorize?provider=google&redirect_to=" + back +
         "&code_challenge=${"c".repeat(43)}&code_challenge_method=s256",
     });
     return { port, payload: await payload };`,
  );
  assert.ok([47213, 47214, 47215].includes(answer.port), `port ${answer.port}`);
  assert.match(answer.payload.code, /^google-/);
  assert.equal(answer.payload.error, null);
  const visit = await waitFor(() => browserLog()[0], { what: "the browser's visit" });
  assert.equal(visit.final, `http://127.0.0.1:${answer.port}/callback?code=${answer.payload.code}`);
  assert.equal(visit.status, 200);
  assert.match(visit.body, /<title>Signed in &lt;Quillet&gt;<\/title>.*<p>Go back to the app\.<\/p><\/div>$/);
});

test("plain store values are files in the app data folder's sync folder; secrets are not", async () => {
  const run = (script) => app.eval("main", script);
  await run(
    `await window.__QUILLET__.invoke("store_set", { key: "rights-at", value: "1700000000000", secret: false })`,
  );
  await run(`await window.__QUILLET__.invoke("store_set", { key: "account-key", value: "ak-93f1", secret: true })`);
  const folder = path.join(home, ".local/share/com.orvane.quillet/sync");
  assert.equal(readFileSync(path.join(folder, "rights-at"), "utf8"), "1700000000000");
  assert.equal(existsSync(path.join(folder, "account-key")), false);
  assert.equal(secretItems("account-key").length, 1);
  assert.deepEqual(filesHolding("ak-93f1"), []);
  const refused = await run(
    `try { await window.__QUILLET__.invoke("store_get", { key: "../x", secret: false }); return "read"; }
     catch (e) { return String(e?.message ?? e); }`,
  );
  assert.match(refused, /bad key: \.\.\/x/);
  await run(`await window.__QUILLET__.invoke("store_set", { key: "account-key", value: null, secret: true })`);
  assert.equal(secretItems("account-key").length, 0);
});
