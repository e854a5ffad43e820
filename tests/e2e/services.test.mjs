// The test build points the pages at services on 127.0.0.1: they are told the origins and key at
// run time, the policy lets them connect there, and nowhere else.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { App } from "./lib/app.mjs";

let server;
let origin;
let app;
const seen = [];

before(async () => {
  server = http.createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    res.setHeader("Access-Control-Allow-Origin", req.headers.origin ?? "*");
    res.setHeader("Access-Control-Allow-Headers", "apikey, authorization, content-type");
    res.setHeader("Access-Control-Allow-Methods", "GET, POST");
    if (req.method === "OPTIONS") return res.writeHead(204).end();
    res.setHeader("Content-Type", "application/json");
    res.end(JSON.stringify({ path: req.url, apikey: req.headers.apikey ?? null }));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  app = new App(undefined, {
    env: {
      QUILLET_TEST_SYNC_ORIGIN: origin,
      QUILLET_TEST_API_ORIGIN: origin,
      QUILLET_TEST_SYNC_KEY: "sb_publishable_e2e",
    },
  });
  await app.ready("main");
});

after(async () => {
  await app?.stop();
  server?.close();
});

test("pages are told the services at run time and may reach them", async () => {
  const services = await app.eval("main", "return window.__QUILLET__.services");
  assert.deepEqual(services, {
    apiBase: `${origin}/v1`,
    sync: { publishableKey: "sb_publishable_e2e", url: origin },
  });
  const frozen = await app.eval(
    "main",
    `const s = window.__QUILLET__.services;
     try { s.sync.url = "http://elsewhere"; } catch {}
     return s.sync.url`,
  );
  assert.equal(frozen, origin);
  const answer = await app.eval(
    "main",
    `const r = await fetch(${JSON.stringify(origin)} + "/auth/v1/otp", {
       method: "POST", headers: { apikey: "sb_publishable_e2e", "Content-Type": "application/json" }, body: "{}" });
     return await r.json();`,
  );
  assert.deepEqual(answer, { path: "/auth/v1/otp", apikey: "sb_publishable_e2e" });
  // Any other origin stays closed to the page.
  const refused = await app.eval(
    "main",
    `try { await fetch("http://127.0.0.2:9/"); return "fetched"; } catch (e) { return "refused"; }`,
  );
  assert.equal(refused, "refused");
});
