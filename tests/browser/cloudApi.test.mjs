// The cloud API client in the browser, calling the fake API on another origin: each call needs
// the preflight its headers ask for, and every kind of broken reply ends in the right failure
// word, while the clean-up gives the transcript back.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { rolldown } from "rolldown";
import { startSession } from "./lib/harness.mjs";
import { chatReply, sampleProfile, startCloudApiFake } from "../fakes/cloudApi.mjs";

let session;
let fake;
let page;

before(async () => {
  session = await startSession();
  fake = await startCloudApiFake();
  const bundle = await rolldown({ input: path.join(import.meta.dirname, "fixtures/cloudApi.ts"), logLevel: "silent" });
  const { output } = await bundle.generate({ format: "iife", name: "quilletCloud" });
  page = await session.page();
  await page.addScriptTag({ content: output[0].code });
});
after(async () => {
  await session?.close();
  await fake?.close();
});

/** Runs `call` (a client method call on `client`) in the page: its value, or its failure. */
function inPage(call, timeoutMs = 10_000) {
  return page.evaluate(
    async ({ base, call, timeoutMs }) => {
      const { CloudApiClient, CloudApiError } = window.quilletCloud;
      const client = new CloudApiClient({ bundleId: "com.orvane.quillet", appVersion: "9.9", base, timeoutMs });
      try {
        return { value: await new Function("client", `return ${call}`)(client) };
      } catch (e) {
        return { failure: e instanceof CloudApiError ? [e.failure, e.status] : String(e) };
      }
    },
    { base: fake.base, call, timeoutMs },
  );
}

test("a profile is read across origins with the app's headers", async () => {
  fake.answer("/v1/cloud/config", { json: sampleProfile() });
  const before = fake.requests.length;
  const { value } = await inPage(`client.profile("acct")`);
  assert.equal(value.formatPrompt, "Расставь знаки.");
  const sent = fake.requests.slice(before);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].headers.authorization, "Bearer acct");
  assert.equal(sent[0].headers["x-orvane-app"], "com.orvane.quillet");
  assert.equal(sent[0].headers["x-orvane-version"], "9.9");
});

test("broken replies end in the right failure word", async () => {
  const cases = [
    ["a reply that hangs past the abort", { hang: true }, ["network", 0]],
    ["a body cut off mid-stream", { cut: true, json: sampleProfile() }, ["network", 0]],
    ["a 200 that is not JSON", { text: "<html></html>" }, ["unavailable", 200]],
    ["a 200 lacking fields", { json: { ...sampleProfile(), scenarios: undefined } }, ["unavailable", 200]],
    [
      "a 403 for a removed device",
      { status: 403, json: { error: { type: "device_removed" } } },
      ["tooManyDevices", 403],
    ],
    ["a 401", { status: 401, json: {} }, ["signInAgain", 401]],
  ];
  for (const [what, answer, expected] of cases) {
    fake.answer("/v1/cloud/config", answer);
    const before = fake.requests.length;
    const timeout = answer.hang ? 400 : undefined;
    assert.deepEqual(await inPage(`client.profile("acct")`, timeout), { failure: expected }, what);
    assert.equal(fake.requests.length - before, 1, `${what}: one request, no retry`);
  }
});

test("the clean-up gives the transcript back whenever the model's answer cannot be used", async () => {
  const transcript = "Ты придёшь? Я жду.";
  const format = `client.format("acct", { transcript: ${JSON.stringify(transcript)}, model: "small", instruction: "" })`;
  fake.answer("/v1/chat/completions", { json: chatReply("Ты придёшь [?] Я жду.") });
  assert.deepEqual(await inPage(format), { value: { text: "Ты придёшь? Я жду.", usedAI: true, rejection: null } });
  const cases = [
    [{ hang: true }, null],
    [{ cut: true, json: chatReply("x") }, null],
    [{ status: 500, text: "" }, null],
    [{ json: { choices: [] } }, null],
    [{ json: chatReply("Ты придёшь?", "length") }, "truncated"],
    [{ json: chatReply("Пришлите текст.") }, "answeredInsteadOfEditing"],
  ];
  for (const [answer, rejection] of cases) {
    fake.answer("/v1/chat/completions", answer);
    assert.deepEqual(
      await inPage(format, answer.hang ? 400 : undefined),
      { value: { text: transcript, usedAI: false, rejection } },
      JSON.stringify(answer),
    );
  }
});
