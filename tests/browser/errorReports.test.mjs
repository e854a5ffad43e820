// Error reports in the plain web page, against a fake report server on 127.0.0.1 that records
// every envelope: nothing before consent, scrubbed events after it, nothing once turned off,
// in the notes page and a quick-entry page alike, even when the pages are hidden.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { startSession } from "./lib/harness.mjs";

const dsn = new URL(
  process.env.QUILLET_REPORTS_DSN ||
    readFileSync(path.resolve(import.meta.dirname, "../../tools/reports-dsn.txt"), "utf8").trim(),
);

let session;
let reports;
before(async () => {
  session = await startSession();
  reports = await startReportServer();
});
after(async () => {
  await session?.close();
  await reports?.close();
});

/** Records the bodies posted to it. */
async function startReportServer() {
  const bodies = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      bodies.push({ path: req.url, body: Buffer.concat(chunks).toString("utf8") });
      res.writeHead(200, { "Access-Control-Allow-Origin": "*" }).end("{}");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    bodies,
    take() {
      return bodies.splice(0);
    },
    close: () => new Promise((r) => server.close(r)),
  };
}

/** A browser context whose requests to the report host go to the fake server; nothing else leaves. */
async function context(prefs) {
  const ctx = await session.browser.newContext();
  await ctx.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === "127.0.0.1") return route.continue();
    if (url.hostname !== dsn.hostname) return route.abort();
    const response = await route.fetch({ url: reports.url + url.pathname + url.search });
    return route.fulfill({ response });
  });
  await ctx.addInitScript((stored) => {
    if (!localStorage.getItem("quillet:prefs"))
      localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en", ...stored }));
  }, prefs);
  return ctx;
}

const throwLater = (page, message) =>
  page.evaluate((text) => {
    setTimeout(() => {
      throw new Error(text);
    }, 0);
    void Promise.reject(new Error(`${text} (rejected)`));
  }, message);

const hide = (page) =>
  page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new Event("pagehide"));
  });

const settle = (ms = 1500) => new Promise((r) => setTimeout(r, ms));

/** The exception events among the recorded envelopes. */
function events(recorded) {
  return recorded.flatMap(({ body }) =>
    body
      .split("\n")
      .filter((line) => line.startsWith("{") && line.includes('"exception"'))
      .map((line) => JSON.parse(line)),
  );
}

test("nothing is sent before consent, even once the page is hidden", async () => {
  reports.take();
  const ctx = await context({ sendErrorReports: false });
  const page = await session.page("index.html", ctx);
  await page.waitForSelector(".note-editor .cm-content");
  await throwLater(page, "before consent");
  await settle();
  await hide(page);
  await settle();
  assert.deepEqual(reports.take(), []);
  await ctx.close();
});

test("with consent an error arrives scrubbed, and nothing after reports are turned off", async () => {
  reports.take();
  const ctx = await context({ sendErrorReports: true });
  const notes = await session.page("index.html", ctx);
  await notes.waitForSelector(".note-editor .cm-content");
  const quick = await session.page("index.html?quick", ctx);
  await quick.waitForSelector(".quick-input");

  await throwLater(notes, 'open "Plan" at /home/anna/Documents/Quillet/Work/Plan.md: no such file');
  for (let i = 0; i < 40 && events(reports.bodies).length < 2; i++) await settle(250);
  const recorded = reports.take();
  const sent = events(recorded);
  assert.ok(sent.length >= 1, "the error arrived");
  assert.equal(sent[0].exception.values[0].value, "open … at ~/Documents/Quillet/…: no such file");
  assert.equal(sent[0].environment, "production");
  assert.deepEqual(sent[0].breadcrumbs ?? [], []);
  assert.ok(recorded[0].path.startsWith(`${dsn.pathname.replace(/^\/(\d+)$/, "/api/$1")}/envelope/`), recorded[0].path);
  const all = recorded.map((r) => r.body).join("\n");
  assert.ok(!all.includes("anna") && !all.includes("Plan.md"), all);

  // The notes page turns reports off; the quick-entry page read them as on when it started.
  await notes.evaluate(() => {
    const prefs = JSON.parse(localStorage.getItem("quillet:prefs"));
    localStorage.setItem("quillet:prefs", JSON.stringify({ ...prefs, sendErrorReports: false }));
  });
  await throwLater(notes, "notes after off");
  await throwLater(quick, "quick after off");
  await settle();
  await hide(notes);
  await hide(quick);
  await settle();
  assert.deepEqual(reports.take(), []);
  await ctx.close();
});
