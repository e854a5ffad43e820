// Google sign-in in the real app: the authorize address opens in the default browser (a stand-in
// that follows it like a plain HTTP client), the fake service sends the browser back to the app's
// listener with a one-time code, and the pages are told it. The host store keeps secrets in the
// keyring (gnome-keyring on the test's own bus) and in no file.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { App, makeHome, waitFor } from "./lib/app.mjs";
import { startKeyring } from "./lib/keyring.mjs";
import { createSyncService, listenSyncService } from "../fakes/syncService.mjs";

const KEY = "sb_publishable_" + "e".repeat(31);
const EMAIL = "google.person@example.org";

let service;
let server;
let home;
let keyring;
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
  keyring = await startKeyring(home);
  app = new App(home, {
    env: {
      QUILLET_TEST_SYNC_ORIGIN: server.url,
      QUILLET_TEST_API_ORIGIN: server.url,
      QUILLET_TEST_SYNC_KEY: KEY,
      ...keyring.env,
    },
  });
  await app.ready("main");
});

after(async () => {
  await app?.stop();
  await keyring?.stop();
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

test("signing in with Google in the account panel ends signed in, with the session only in the keyring", async () => {
  const visitsBefore = browserLog().length;
  await app.eval(
    "main",
    `document.querySelector("button[aria-label=Settings]").click();
     await new Promise((r) => setTimeout(r, 50));
     [...document.querySelectorAll(".settings-nav button")].at(1).click();
     await new Promise((r) => setTimeout(r, 50));
     const google = [...document.querySelectorAll("button.settings-button")].find((b) => b.textContent === "Google");
     google.click();
     return true;`,
  );

  // The browser was sent back to the listener and shown its page.
  const visit = await waitFor(() => browserLog()[visitsBefore], { what: "the browser's visit" });
  assert.equal(visit.error, undefined);
  assert.match(
    visit.url,
    new RegExp(
      `^${server.url}/auth/v1/authorize\\?provider=google&redirect_to=http%3A%2F%2F127\\.0\\.0\\.1%3A4721[345]%2Fcallback&code_challenge=[\\w-]{43}&code_challenge_method=s256$`,
    ),
  );
  assert.match(visit.final, /^http:\/\/127\.0\.0\.1:4721[345]\/callback\?code=google-/);
  assert.equal(visit.status, 200);
  assert.match(visit.body, /^<!doctype html><meta charset=utf-8><title>[^<]+<\/title>/);

  // The app exchanged the code with its verifier and shows the account.
  await waitFor(() => app.eval("main", `return document.body.textContent.includes(${JSON.stringify(EMAIL)})`), {
    what: "the signed-in account",
  });
  const exchanges = service.log.filter(
    (r) => r.method === "POST" && r.path === "/auth/v1/token" && r.query === "?grant_type=pkce",
  );
  assert.equal(exchanges.length, 1);

  // The session is a keyring item, read back through the host store, and in no file.
  assert.equal(keyring.items("sync-session").length, 1);
  const stored = JSON.parse(
    await app.eval(
      "main",
      `return await window.__QUILLET__.invoke("store_get", { key: "sync-session", secret: true })`,
    ),
  );
  assert.equal(stored.email, EMAIL);
  assert.match(stored.accessToken, /^access-/);
  assert.deepEqual(filesHolding(stored.accessToken), []);
  assert.deepEqual(filesHolding(stored.refreshToken), []);
});

test("plain store values are files in the app data folder's sync folder; secrets are not", async () => {
  const run = (script) => app.eval("main", script);
  await run(
    `await window.__QUILLET__.invoke("store_set", { key: "e2e-probe", value: "1700000000000", secret: false })`,
  );
  await run(`await window.__QUILLET__.invoke("store_set", { key: "account-key", value: "ak-93f1", secret: true })`);
  const folder = path.join(home, ".local/share/com.orvane.quillet/sync");
  assert.equal(readFileSync(path.join(folder, "e2e-probe"), "utf8"), "1700000000000");
  assert.equal(existsSync(path.join(folder, "account-key")), false);
  assert.equal(keyring.items("account-key").length, 1);
  assert.deepEqual(filesHolding("ak-93f1"), []);
  const refused = await run(
    `try { await window.__QUILLET__.invoke("store_get", { key: "../x", secret: false }); return "read"; }
     catch (e) { return String(e?.message ?? e); }`,
  );
  assert.match(refused, /bad key: \.\.\/x/);
  await run(`await window.__QUILLET__.invoke("store_set", { key: "account-key", value: null, secret: true })`);
  assert.equal(keyring.items("account-key").length, 0);
});
