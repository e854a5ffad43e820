import { afterEach, describe, expect, it, vi } from "vitest";
import { CloudApiError, type CloudFailure, type CloudProfile, type SpeechKey } from "./cloudApi";
import {
  PROFILE_CACHE_MS,
  SPEECH_WAIT_MS,
  dictate,
  type CachedProfile,
  type DictationClient,
  type DictationPorts,
  type SpeechSessionArgs,
  type SpeechSessionResult,
} from "./dictation";

const profile = (formatPrompt: string | null = "Fix it."): CloudProfile => ({
  version: 1,
  stt: { service: "speech", model: "rt" },
  format: { short: "small", long: "large", method: "chat", minWords: 3, timeoutMs: 8000 },
  scenarios: [],
  formatPrompt,
});

const speechKey = (n = 1): SpeechKey => ({
  service: "speech",
  key: `temp-${n}`,
  expiresAt: "2026-12-17T12:00:00Z",
  url: "wss://speech.example/transcribe-websocket",
  model: "rt-model",
  maxSeconds: 300,
});

/** A controller's side of dictation with every call recorded; each part can be replaced. */
function setup(
  over: {
    key?: string | null;
    right?: boolean;
    stt?: ((args: SpeechSessionArgs) => Promise<SpeechSessionResult>) | null;
    client?: Partial<DictationClient>;
  } = {},
) {
  const calls: string[] = [];
  let n = 0;
  const client: DictationClient = {
    profile: vi.fn(async () => (calls.push("profile"), profile())),
    speechKey: vi.fn(async () => (calls.push("speechKey"), speechKey(++n))),
    usage: vi.fn(async () => (calls.push("usage"), [])),
    format: vi.fn(
      async (_key, request) => (
        calls.push("format"),
        { text: `clean: ${request.transcript}`, usedAI: true, rejection: null }
      ),
    ),
    ...over.client,
  };
  const cloudStt = vi.fn(
    over.stt === undefined
      ? async (_args: SpeechSessionArgs): Promise<SpeechSessionResult> => ({
          text: " said it ",
          seconds: 3,
          error: null,
        })
      : (over.stt ?? (async () => ({ text: "", seconds: 0, error: null }))),
  );
  let cache: CachedProfile | null = null;
  let clock = 1_000_000;
  const ports: DictationPorts = {
    accountKey: vi.fn(async () => (over.key === undefined ? "acct-key" : over.key)),
    canDictate: () => over.right ?? true,
    cloudStt: over.stt === null ? null : cloudStt,
    client: vi.fn(() => client),
    cachedProfile: () => cache,
    cacheProfile: (c) => void (cache = c),
    now: () => clock,
  };
  return {
    ports,
    client,
    cloudStt,
    calls,
    advance: (ms: number) => void (clock += ms),
    run: (language = "ru") => dictate(ports, "cache", "rec.wav", language),
  };
}

const apiFails = (failure: CloudFailure, status: number) => async () => {
  throw new CloudApiError(failure, status);
};

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("dictate", () => {
  it("reads the profile, gets a speech key, transcribes, reports the seconds and cleans up", async () => {
    const s = setup();
    expect(await s.run("en")).toEqual({ text: "clean: said it" });
    expect(s.calls).toEqual(["profile", "speechKey", "usage", "format"]);
    expect(s.cloudStt).toHaveBeenCalledWith({
      source: "cache",
      name: "rec.wav",
      url: "wss://speech.example/transcribe-websocket",
      key: "temp-1",
      model: "rt-model",
      maxSeconds: 300,
      languages: ["en", "ru"],
    });
    expect(s.client.usage).toHaveBeenCalledWith(3, "acct-key");
    const [key, request, signal] = vi.mocked(s.client.format).mock.calls[0];
    expect(key).toBe("acct-key");
    expect(request).toEqual({ transcript: "said it", model: "small", instruction: "Fix it." });
    expect(signal).toBeInstanceOf(AbortSignal);
  });

  it("hints Russian first in a Russian interface and sends an empty instruction for a profile without one", async () => {
    const s = setup({ client: { profile: async () => profile(null) } });
    await s.run("ru");
    expect(s.cloudStt.mock.calls[0][0]).toMatchObject({ languages: ["ru", "en"] });
    expect(vi.mocked(s.client.format).mock.calls[0][1].instruction).toBe("");
  });

  it.each([
    ["no account key", { key: null }],
    ["no dictation right", { right: false }],
  ])("answers not_allowed with no request for %s", async (_name, over) => {
    const s = setup(over);
    expect(await s.run()).toEqual({ error: "not_allowed" });
    expect(s.calls).toEqual([]);
    expect(s.cloudStt).not.toHaveBeenCalled();
    expect(s.ports.client).not.toHaveBeenCalled();
  });

  it("answers failed on a page without a speech session, after the key and right checks", async () => {
    expect(await setup({ stt: null }).run()).toEqual({ error: "failed" });
    expect(await setup({ stt: null, right: false }).run()).toEqual({ error: "not_allowed" });
  });

  it("reads the profile once for two dictations within ten minutes but asks for two speech keys", async () => {
    const s = setup();
    await s.run();
    s.advance(PROFILE_CACHE_MS);
    await s.run();
    expect(s.client.profile).toHaveBeenCalledTimes(1);
    expect(s.client.speechKey).toHaveBeenCalledTimes(2);
    expect(s.cloudStt.mock.calls.map(([args]) => args.key)).toEqual(["temp-1", "temp-2"]);
    s.advance(1);
    await s.run();
    expect(s.client.profile).toHaveBeenCalledTimes(2);
  });

  it("keeps the cached profile when reading a new one fails", async () => {
    const s = setup();
    await s.run();
    s.advance(PROFILE_CACHE_MS + 1);
    vi.mocked(s.client.profile).mockRejectedValueOnce(new CloudApiError("network", 0));
    expect(await s.run()).toEqual({ error: "offline" });
    expect(s.ports.cachedProfile()?.at).toBe(1_000_000);
  });

  it.each<[string, CloudFailure, number, string]>([
    ["profile", "signInAgain", 401, "signed_out"],
    ["profile", "noSubscription", 403, "not_allowed"],
    ["profile", "tooManyDevices", 403, "not_allowed"],
    ["profile", "noSubscription", 410, "not_allowed"],
    ["speechKey", "unavailable", 429, "used_up"],
    ["speechKey", "noSubscription", 429, "used_up"],
    ["speechKey", "unavailable", 500, "failed"],
    ["speechKey", "unavailable", 200, "failed"],
    ["profile", "network", 0, "offline"],
  ])("maps a %s failure %s (HTTP %s) to %s", async (call, failure, status, word) => {
    const s = setup({ client: { [call]: apiFails(failure, status) } });
    expect(await s.run()).toEqual({ error: word });
    expect(s.cloudStt).not.toHaveBeenCalled();
  });

  it.each<[string, unknown, string]>([
    ["offline", "offline", "offline"],
    ["no_audio", "no_audio", "no_audio"],
    ["refused", "refused", "failed"],
    ["bad_request", "bad_request", "failed"],
    ["failed", "failed", "failed"],
    ["an unknown word", "weird", "failed"],
    ["an error object", new Error("offline"), "failed"],
  ])("maps a speech session refused with %s to %s", async (_name, thrown, word) => {
    const s = setup({ stt: () => Promise.reject(thrown) });
    expect(await s.run()).toEqual({ error: word });
    expect(s.client.usage).not.toHaveBeenCalled();
  });

  it.each<[string, SpeechSessionResult, object, boolean]>([
    ["blank text with seconds", { text: "  ", seconds: 3.2, error: null }, { error: "empty" }, true],
    ["no text, no seconds, offline", { text: "", seconds: 0, error: "offline" }, { error: "offline" }, false],
    ["no text and no_audio", { text: "", seconds: 1, error: "no_audio" }, { error: "no_audio" }, true],
    ["no text and refused", { text: "", seconds: 0, error: "refused" }, { error: "failed" }, false],
    [
      "text with a failure word",
      { text: "kept words", seconds: 2, error: "failed" },
      { text: "clean: kept words" },
      true,
    ],
  ])("answers a session that ended with %s", async (_name, result, answer, reported) => {
    const s = setup({ stt: async () => result });
    expect(await s.run()).toEqual(answer);
    expect(vi.mocked(s.client.usage).mock.calls).toEqual(reported ? [[result.seconds, "acct-key"]] : []);
  });

  it("does not wait for the usage report, and a failing one changes nothing", async () => {
    const s = setup({ client: { usage: () => new Promise(() => {}) } });
    expect(await s.run()).toEqual({ text: "clean: said it" });
    const f = setup({ client: { usage: apiFails("unavailable", 500) } });
    expect(await f.run()).toEqual({ text: "clean: said it" });
  });

  it("gives up on the speech session after 60 s without cancelling it", async () => {
    vi.useFakeTimers();
    let settle!: (result: SpeechSessionResult) => void;
    const s = setup({ stt: () => new Promise((resolve) => (settle = resolve)) });
    const answer = s.run();
    let done = false;
    void answer.then(() => (done = true));
    await vi.advanceTimersByTimeAsync(SPEECH_WAIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toEqual({ error: "failed" });
    // The late answer of the session is dropped, with no report and no clean-up.
    settle({ text: "late", seconds: 9, error: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.client.usage).not.toHaveBeenCalled();
    expect(s.client.format).not.toHaveBeenCalled();
  });

  it("returns the clean-up's text, which is the transcript when the clean-up gave up", async () => {
    const s = setup({
      client: { format: async (_k, r) => ({ text: r.transcript, usedAI: false, rejection: "truncated" }) },
    });
    expect(await s.run()).toEqual({ text: "said it" });
  });

  it("rejects when the account key cannot be read", async () => {
    const s = setup();
    vi.mocked(s.ports.accountKey).mockRejectedValueOnce(new Error("secret store locked"));
    await expect(s.run()).rejects.toThrow("secret store locked");
  });
});
