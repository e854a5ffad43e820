import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { chatReply, sampleProfile, startCloudApiFake, type CloudApiFake } from "../../../../tests/fakes/cloudApi.mjs";
import {
  CloudApiClient,
  CloudApiError,
  acceptCleanup,
  chatRequest,
  cloudFailure,
  readChatResponse,
  readProfile,
  readSpeechKey,
  readUsage,
} from "./cloudApi";

const KEY = "acct-key-123";
const options = { bundleId: "com.orvane.quillet", appVersion: "1.2.3" };

function recordingFetch(status = 200, body = "{}") {
  const calls: { url: string; init: RequestInit }[] = [];
  const fetch = async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    return new Response(status === 204 ? null : body, { status });
  };
  return { calls, fetch };
}

async function failureOf(promise: Promise<unknown>): Promise<[string, number]> {
  try {
    await promise;
  } catch (e) {
    expect(e).toBeInstanceOf(CloudApiError);
    const err = e as CloudApiError;
    expect(err.message).toBe(err.failure);
    return [err.failure, err.status];
  }
  throw new Error("the call did not fail");
}

describe("requests", () => {
  it.each([
    ["https://api.example/v1", "https://api.example/v1/cloud/config"],
    ["https://api.example/v1/", "https://api.example/v1/cloud/config"],
    ["https://api.example/v1///", "https://api.example/v1/cloud/config"],
  ])("base %j", async (base, url) => {
    const { calls, fetch } = recordingFetch(200, JSON.stringify(sampleProfile()));
    await new CloudApiClient({ ...options, base, fetch }).profile(KEY);
    expect(calls[0].url).toBe(url);
  });

  it("defaults to the build's API", () => {
    expect(new CloudApiClient(options).url("cloud/usage")).toMatch(/^https?:\/\/.+\/v1\/cloud\/usage$/);
  });

  it("sends the key only as a bearer token, with the app's headers, and a body only on POST", async () => {
    const { calls, fetch } = recordingFetch(200, JSON.stringify({ limits: [] }));
    const client = new CloudApiClient({ ...options, base: "https://api.example/v1", fetch });
    await client.usage(12.5, KEY);
    await client.request("cloud/config", KEY).catch(() => null);
    const [post, get] = calls;
    expect(post.init.method).toBe("POST");
    expect(post.init.headers).toEqual({
      Authorization: `Bearer ${KEY}`,
      "X-ORVANE-App": "com.orvane.quillet",
      "X-ORVANE-Version": "1.2.3",
      "Content-Type": "application/json",
    });
    expect(post.init.body).toBe('{"seconds":12.5}');
    expect(get.init.method).toBe("GET");
    expect(get.init.body).toBeUndefined();
    expect(get.init.headers).not.toHaveProperty("Content-Type");
    expect(post.init.signal).toBeInstanceOf(AbortSignal);
    expect(JSON.stringify(calls.map((c) => [c.url, c.init.body]))).not.toContain(KEY);
  });
});

describe("failure words", () => {
  it.each([
    [401, "", "signInAgain"],
    [401, '{"error":{"type":"too_many_devices"}}', "signInAgain"],
    [403, '{"error":{"type":"too_many_devices"}}', "tooManyDevices"],
    [403, '{"error":{"type":"device_removed"}}', "tooManyDevices"],
    [403, '{"error":{"type":"expired"}}', "noSubscription"],
    [403, "not json", "noSubscription"],
    [403, '{"error":"device_removed"}', "noSubscription"],
    [403, '{"type":"device_removed"}', "noSubscription"],
    [410, "", "noSubscription"],
    [429, '{"error":{"type":"too_many_devices"}}', "unavailable"],
    [500, "", "unavailable"],
    [201, "{}", "unavailable"],
    [204, "", "unavailable"],
    [302, "", "unavailable"],
  ] as const)("%i %j → %s", async (status, body, word) => {
    expect(cloudFailure(status, body)).toBe(word);
    const { fetch } = recordingFetch(status, body);
    const client = new CloudApiClient({ ...options, base: "https://x/v1", fetch });
    expect(await failureOf(client.speechKey(KEY))).toEqual([word, status]);
  });

  it("a fetch that throws is a network failure with status 0", async () => {
    const client = new CloudApiClient({
      ...options,
      fetch: async () => {
        throw new TypeError("Failed to fetch");
      },
    });
    expect(await failureOf(client.profile(KEY))).toEqual(["network", 0]);
  });
});

describe("readers", () => {
  const profile = sampleProfile();
  const withFormat = (format: Record<string, unknown>) => ({ ...profile, format: { ...profile.format, ...format } });
  it.each<[string, unknown, boolean]>([
    ["the sample", profile, true],
    ["minWords 3.5", withFormat({ minWords: 3.5 }), false],
    ["timeoutMs as text", withFormat({ timeoutMs: "8000" }), false],
    ["no scenarios", { ...profile, scenarios: undefined }, false],
    ["empty scenarios", { ...profile, scenarios: [] }, true],
    ["a scenario lacking its instruction", { ...profile, scenarios: [{ id: "a", name: "b" }] }, false],
    ["version 3.0 (an integer)", { ...profile, version: 3.0 }, true],
    ["version 3.1", { ...profile, version: 3.1 }, false],
    ["stt as an array", { ...profile, stt: ["soniox", "m"] }, false],
    ["null defaultScenario", { ...profile, defaultScenario: null }, true],
    ["numeric defaultScenario", { ...profile, defaultScenario: 1 }, false],
    ["null limits", { ...profile, limits: null }, true],
    ["a limit without amount", { ...profile, limits: [{ id: "a", unit: "s", used: 1 }] }, false],
    [
      "a limit with a text uncapped",
      { ...profile, limits: [{ id: "a", unit: "s", used: 1, amount: 2, uncapped: "no" }] },
      false,
    ],
    ["prompts lacking marks", { ...profile, prompts: { format: "x" } }, false],
    ["null prompts", { ...profile, prompts: null }, true],
    ["an array", [profile], false],
    ["null", null, false],
  ])("profile: %s", (_name, value, usable) => {
    expect(readProfile(value) !== null).toBe(usable);
  });

  it.each<[unknown, string | null]>([
    [{ ...sampleProfile(), prompts: undefined }, null],
    [{ ...sampleProfile(), prompts: { format: " \n\t", marks: "" } }, null],
    [{ ...sampleProfile(), prompts: { format: " Убери паразитов ", marks: "" } }, " Убери паразитов "],
  ])("formatPrompt %#", (value, expected) => {
    expect(readProfile(value)?.formatPrompt).toBe(expected);
  });

  it("reads only the known members and treats null optionals as absent", () => {
    const read = readProfile({ ...sampleProfile(), extra: 1 })!;
    expect(read).not.toHaveProperty("extra");
    expect(read.limits).toEqual([
      { id: "stt", unit: "seconds", used: 12.5, amount: 3600, resetsAt: "2026-12-31T00:00:00Z" },
    ]);
  });

  const speechKey = {
    service: "soniox",
    key: "k",
    expiresAt: "2026-12-17T12:00:00Z",
    url: "wss://x/y",
    model: "m",
    maxSeconds: 600,
  };
  it.each<[unknown, boolean]>([
    [speechKey, true],
    [{ ...speechKey, maxSeconds: 600.5 }, false],
    [{ ...speechKey, url: undefined }, false],
    [{ ...speechKey, key: null }, false],
  ])("speech key %#", (value, usable) => {
    expect(readSpeechKey(value) !== null).toBe(usable);
  });

  it.each<[unknown, unknown]>([
    [{ limits: [] }, []],
    [
      { limits: [{ id: "a", unit: "s", used: 1.5, amount: 10, uncapped: true }] },
      [{ id: "a", unit: "s", used: 1.5, amount: 10, uncapped: true }],
    ],
    [{ limits: {} }, null],
    [{}, null],
    [[], null],
  ])("usage %#", (value, expected) => {
    expect(readUsage(value)).toEqual(expected);
  });
});

describe("the clean-up request and reply", () => {
  it.each([
    ["ц".repeat(10), 256],
    ["ц".repeat(1000), 2000],
    ["ц".repeat(5000), 4096],
    ["😀".repeat(200), 400],
  ])("max_tokens %#", (transcript, tokens) => {
    expect(chatRequest({ transcript, model: "m", instruction: "" }).max_tokens).toBe(tokens);
  });

  it("sends the model, the stops-taken prompt and the prepared transcript, nothing else", () => {
    const body = chatRequest({ transcript: "Ты придёшь? Я жду.", model: "small", instruction: "Будь краток" });
    expect(Object.keys(body)).toEqual(["model", "messages", "max_tokens"]);
    expect(body.model).toBe("small");
    expect(body.messages[0].role).toBe("system");
    expect(body.messages[0].content).toContain("<инструкция>\nБудь краток\n</инструкция>");
    expect(body.messages[0].content).toContain("Точек в нём нет");
    expect(body.messages[1]).toEqual({ role: "user", content: "<transcript>\nТы придёшь [?] Я жду\n</transcript>" });
  });

  it.each<[unknown, unknown]>([
    [{ choices: [{ message: { content: "x" }, finish_reason: "stop" }] }, { text: "x", truncated: false }],
    [{ choices: [{ message: { content: "x" }, finish_reason: "length" }] }, { text: "x", truncated: true }],
    [{ choices: [{ message: { content: "x" } }] }, { text: "x", truncated: false }],
    [{ choices: [] }, null],
    [{ choices: [{ message: { content: null } }] }, null],
    [{ choices: [{ message: "x" }] }, null],
    [{ choices: {} }, null],
    [{}, null],
    ["x", null],
  ])("readChatResponse %#", (value, expected) => {
    expect(readChatResponse(value)).toEqual(expected);
  });

  it.each([
    [
      { text: "Ты придёшь [?] Я жду.", truncated: false },
      { text: "Ты придёшь? Я жду.", usedAI: true, rejection: null },
    ],
    [
      { text: "Ты придёшь?", truncated: true },
      { text: "raw", usedAI: false, rejection: "truncated" },
    ],
    [
      { text: "```\n```", truncated: false },
      { text: "raw", usedAI: false, rejection: "empty" },
    ],
    [
      { text: "Here is the edited text: x", truncated: false },
      { text: "raw", usedAI: false, rejection: "answeredInsteadOfEditing" },
    ],
    [null, { text: "raw", usedAI: false, rejection: null }],
  ] as const)("acceptCleanup %#", (answer, expected) => {
    expect(acceptCleanup("raw", answer)).toEqual(expected);
  });
});

describe("against an HTTP server", () => {
  let fake: CloudApiFake;
  let client: CloudApiClient;
  // Gives up soon: for the replies that never come (a busy machine may be slow to answer the rest).
  let hasty: CloudApiClient;
  const request = { transcript: "Привет. Как дела?", model: "small", instruction: "" };

  beforeAll(async () => {
    fake = await startCloudApiFake();
    client = new CloudApiClient({ ...options, base: `${fake.base}/`, timeoutMs: 10_000 });
    hasty = new CloudApiClient({ ...options, base: fake.base, timeoutMs: 300 });
  });
  afterAll(() => fake.close());
  beforeEach(() => {
    fake.requests.length = 0;
  });

  it("reads the four operations", async () => {
    fake.answer("/v1/cloud/config", { json: sampleProfile() });
    fake.answer("/v1/cloud/stt-key", {
      json: {
        service: "soniox",
        key: "sk",
        expiresAt: "t",
        url: "wss://stt/transcribe-websocket",
        model: "m",
        maxSeconds: 60,
      },
    });
    fake.answer("/v1/cloud/usage", { json: { limits: [{ id: "stt", unit: "seconds", used: 3, amount: 10 }] } });
    fake.answer("/v1/chat/completions", { json: chatReply("Привет, как дела?") });
    expect((await client.profile(KEY)).formatPrompt).toBe("Расставь знаки.");
    expect((await client.speechKey(KEY)).maxSeconds).toBe(60);
    expect(await client.usage(3, KEY)).toEqual([{ id: "stt", unit: "seconds", used: 3, amount: 10 }]);
    expect(await client.format(KEY, request)).toEqual({ text: "Привет, как дела?", usedAI: true, rejection: null });
    expect(fake.requests.map((r) => `${r.method} ${r.path}`)).toEqual([
      "GET /v1/cloud/config",
      "POST /v1/cloud/stt-key",
      "POST /v1/cloud/usage",
      "POST /v1/chat/completions",
    ]);
    expect(fake.requests.map((r) => r.headers.authorization)).toEqual(Array(4).fill(`Bearer ${KEY}`));
    expect(fake.requests[1].body).toBe("{}");
    expect(fake.requests.map((r) => r.body).join("")).not.toContain(KEY);
  });

  it.each([
    ["a reply that hangs past the abort", { hang: true }, ["network", 0]],
    ["a body cut off mid-stream", { cut: true, json: sampleProfile() }, ["network", 0]],
    ["a 200 that is not JSON", { text: "<html>ok</html>" }, ["unavailable", 200]],
    ["a 200 lacking fields", { json: { version: 1 } }, ["unavailable", 200]],
    ["a 403 device removed", { status: 403, json: { error: { type: "device_removed" } } }, ["tooManyDevices", 403]],
    ["a 403 that is not JSON", { status: 403, text: "Forbidden" }, ["noSubscription", 403]],
    ["a 429", { status: 429, json: {} }, ["unavailable", 429]],
  ])("%s", async (_name, answer, expected) => {
    fake.answer("/v1/cloud/config", answer);
    expect(await failureOf(("hang" in answer ? hasty : client).profile(KEY))).toEqual(expected);
    expect(fake.requests).toHaveLength(1);
  });

  it.each([
    ["hangs", { hang: true }],
    ["is cut off", { cut: true, json: chatReply("Привет, как дела?") }],
    ["is not JSON", { text: "oops" }],
    ["has no choices", { json: { id: "x" } }],
    ["is a 401", { status: 401, json: {} }],
    ["is a 500", { status: 500, text: "" }],
    ["is truncated", { json: chatReply("Привет, как", "length") }],
    ["is a reply to the text", { json: chatReply("Пришлите текст, пожалуйста.") }],
    ["is empty", { json: chatReply("  ") }],
  ])("format gives the transcript back when the reply %s", async (_name, answer) => {
    fake.answer("/v1/chat/completions", answer);
    const result = await ("hang" in answer ? hasty : client).format(KEY, request);
    expect(result.text).toBe(request.transcript);
    expect(result.usedAI).toBe(false);
    expect(fake.requests).toHaveLength(1);
  });

  it("format stops at the caller's signal", async () => {
    fake.answer("/v1/chat/completions", { hang: true });
    const slow = new CloudApiClient({ ...options, base: fake.base, timeoutMs: 60_000 });
    const started = Date.now();
    const result = await slow.format(KEY, request, AbortSignal.timeout(100));
    expect(result).toEqual({ text: request.transcript, usedAI: false, rejection: null });
    expect(Date.now() - started).toBeLessThan(5000);
  });
});
