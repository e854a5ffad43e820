// The account panel and plate in the plain web page against the fake account and table service
// on 127.0.0.1: sign-in by e-mail code (a wrong code, too many requests), the status line after a
// sync, sign-out, in English and Russian. The web page has no Google card. The page's build
// settings point at the real service with no key, so the page's script is served with the
// fake's address and a key in their place.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createSyncService, listenSyncService } from "../fakes/syncService.mjs";
import { startSession } from "./lib/harness.mjs";

const KEY = "sb_publishable_" + "b".repeat(31);
let session;
let service;
let server;

before(async () => {
  session = await startSession();
  service = createSyncService({ publishableKey: KEY });
  server = await listenSyncService(service);
});
after(async () => {
  await session?.close();
  await server?.close();
});

const TEXTS = {
  en: {
    plateOut: "Sign in",
    section: "Account",
    getCode: "Get Code",
    signIn: "Sign In",
    badCode: "The code didn’t fit: check the digits or get a new one.",
    tooOften: "Too often. Wait a minute and try again.",
    signOut: "Sign Out",
    synced: /^Synced at \d\d:\d\d$/,
    google: "Sign in with Google",
  },
  ru: {
    plateOut: "Войти",
    section: "Аккаунт",
    getCode: "Получить код",
    signIn: "Войти",
    badCode: "Код не подошёл: проверь цифры или получи новый.",
    tooOften: "Слишком часто. Подожди минуту и попробуй ещё раз.",
    signOut: "Выйти",
    synced: /^Синхронизировано в \d\d:\d\d$/,
    google: "Войти через Google",
  },
};

/** The notes page in a fresh profile, its script aimed at the fake service. */
async function open(language) {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 700 } });
  await context.route(/\.js$/, async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace(
      /url:[`"][^`"]*[`"],publishableKey:[`"][`"]/g,
      `url:${JSON.stringify(server.url)},publishableKey:${JSON.stringify(KEY)}`,
    );
    await route.fulfill({ response, body });
  });
  await context.addInitScript((lang) => {
    localStorage.setItem("quillet:prefs", JSON.stringify({ language: lang, errorReportsAsked: true }));
    localStorage.setItem("quillet:sidebar-open", "true");
  }, language);
  const page = await session.page("index.html", context);
  await page.waitForSelector(".note-editor .cm-content");
  return page;
}

async function openAccount(page, t) {
  await page.click(".account-plate");
  await page.waitForSelector(`.settings-nav button:text-is("${t.section}")`);
}

for (const language of ["en", "ru"]) {
  const t = TEXTS[language];

  test(`signing in and out by e-mail code (${language})`, async () => {
    const email = `${language}-user@example.com`;
    const page = await open(language);
    assert.equal(await page.textContent(".account-avatar"), "?");
    assert.equal(await page.textContent(".account-email"), t.plateOut);

    await openAccount(page, t);
    assert.equal(await page.locator(`text=${t.google}`).count(), 0, "no Google card on the web page");
    const getCode = page.locator(`button:text-is("${t.getCode}")`);
    assert.equal(await getCode.isDisabled(), true);
    await page.fill("input[type=email]", email);
    await getCode.click();
    const code = page.locator("input[autocomplete=one-time-code]");
    await code.waitFor();

    await code.fill("12a 34-5");
    assert.equal(await code.inputValue(), "12345");
    const signIn = page.locator(`form button[type=submit]:text-is("${t.signIn}")`);
    assert.equal(await signIn.isDisabled(), true);
    await code.fill("000000");
    await signIn.click();
    await page.waitForSelector(`.settings-warning:text-is("${t.badCode}")`);
    assert.equal(await code.isVisible(), true, "the code form stays");

    await code.fill("123456");
    await signIn.click();
    await page.waitForSelector(`.settings-label:text-is("${email}"), .settings-label small:text-is("${email}")`);
    // A new account has the sync right in the fake: the plate shows the badge and, after the
    // first cycle, the time of the sync.
    await page.waitForFunction(
      (re) => new RegExp(re).test(document.querySelector(".account-status")?.textContent?.replace(/^Pro/, "") ?? ""),
      t.synced.source,
    );
    assert.equal(await page.textContent(".account-badge"), "Pro");
    assert.equal(await page.textContent(".account-avatar"), email[0].toUpperCase());
    assert.ok(service.rows(email).length >= 1, "the Inbox went up");
    const plate = await page.textContent(".account-email");
    assert.equal(plate, email);

    await page.locator(`.settings-card button:text-is("${t.signOut}")`).click();
    await page.waitForSelector(`button:text-is("${t.getCode}")`);
    await page.waitForFunction((text) => document.querySelector(".account-email")?.textContent === text, t.plateOut);
    assert.ok(service.log.some((r) => r.path === "/auth/v1/logout"));
    // The session lives in the page's storage until sign-out removes it.
    const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes("sync-session")));
    assert.deepEqual(stored, []);
    await page.context().close();
  });

  test(`too many code requests (${language})`, async () => {
    const page = await open(language);
    await openAccount(page, t);
    service.fail((r) => r.path === "/auth/v1/otp", 429, { msg: "rate limit" });
    await page.fill("input[type=email]", "busy@example.com");
    await page.locator(`button:text-is("${t.getCode}")`).click();
    await page.waitForSelector(`.settings-warning:text-is("${t.tooOften}")`);
    await page.context().close();
  });
}
