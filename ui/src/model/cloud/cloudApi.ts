/**
 * The client of the maker's cloud API: the dictation profile, short-lived speech keys, usage
 * reports and the AI clean-up of transcripts. Every call carries the account key, which the
 * client only ever puts in the Authorization header and never keeps beyond the call.
 */
import {
  buildCleanupPrompt,
  judgeAnswer,
  preprocessTranscript,
  restoreQuestionMarks,
  trimWhite,
  wrapTranscript,
  type CleanupExample,
  type CleanupRejection,
} from "./cleanup";

export type CloudFailure = "signInAgain" | "tooManyDevices" | "noSubscription" | "unavailable" | "network";

/** A failed call: its message is the failure word; `status` is 0 when nothing answered. */
export class CloudApiError extends Error {
  readonly failure: CloudFailure;
  readonly status: number;
  constructor(failure: CloudFailure, status: number) {
    super(failure);
    this.name = "CloudApiError";
    this.failure = failure;
    this.status = status;
  }
}

export type CloudFetch = (url: string, init: RequestInit) => Promise<Response>;

export interface CloudApiOptions {
  bundleId: string;
  appVersion: string;
  /** The API's base URL, its path "/v1"; default: the build's cloud API. */
  base?: string;
  fetch?: CloudFetch;
  /** How long a call without a signal of its own may take. */
  timeoutMs?: number;
}

export interface UsageLimit {
  id: string;
  unit: string;
  used: number;
  amount: number;
  uncapped?: boolean;
  resetsAt?: string;
}

export interface CloudScenario {
  id: string;
  name: string;
  instruction: string;
}

export interface CloudProfile {
  version: number;
  stt: { service: string; model: string };
  format: { short: string; long: string; method: string; minWords: number; timeoutMs: number };
  scenarios: CloudScenario[];
  defaultScenario?: string;
  limits?: UsageLimit[];
  prompts?: { format: string; marks: string };
  /** The user's clean-up instruction: the `format` prompt, or null when it is absent or blank. */
  formatPrompt: string | null;
}

export interface SpeechKey {
  service: string;
  key: string;
  expiresAt: string;
  url: string;
  model: string;
  maxSeconds: number;
}

export interface CleanupRequest {
  transcript: string;
  model: string;
  instruction: string;
  examples?: readonly CleanupExample[];
  terms?: readonly string[];
  appName?: string | null;
}

export interface CleanupResult {
  text: string;
  usedAI: boolean;
  rejection: CleanupRejection | null;
}

export interface ChatAnswer {
  text: string;
  truncated: boolean;
}

export interface ChatRequest {
  model: string;
  messages: { role: "system" | "user"; content: string }[];
  max_tokens: number;
}

export const DEFAULT_TIMEOUT_MS = 15_000;
const MIN_TOKENS = 256;
const MAX_TOKENS = 4096;

declare const __QUILLET_SERVICES__: { apiBase: string };

/** The build's own cloud API (the desktop host may tell its pages another one at run time). */
export const BUILD_API_BASE: string = typeof __QUILLET_SERVICES__ === "undefined" ? "" : __QUILLET_SERVICES__.apiBase;

// ---- type rules: one broken rule makes the whole reply unusable ----

type Obj = Record<string, unknown>;
const isObject = (v: unknown): v is Obj => v !== null && typeof v === "object" && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === "string";
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isInteger = (v: unknown): v is number => isNumber(v) && Number.isInteger(v);
const isBool = (v: unknown): v is boolean => typeof v === "boolean";
const absent = (v: unknown): v is undefined | null => v === undefined || v === null;

function readTexts<K extends string>(v: unknown, keys: readonly K[]): Record<K, string> | null {
  if (!isObject(v)) return null;
  const out = {} as Record<K, string>;
  for (const k of keys) {
    const value = v[k];
    if (!isText(value)) return null;
    out[k] = value;
  }
  return out;
}

function readList<T>(v: unknown, read: (item: unknown) => T | null): T[] | null {
  if (!Array.isArray(v)) return null;
  const out: T[] = [];
  for (const item of v) {
    const read1 = read(item);
    if (read1 === null) return null;
    out.push(read1);
  }
  return out;
}

export function readUsageLimit(v: unknown): UsageLimit | null {
  const texts = readTexts(v, ["id", "unit"] as const);
  if (!texts || !isObject(v)) return null;
  const { used, amount, uncapped, resetsAt } = v;
  if (!isNumber(used) || !isNumber(amount)) return null;
  if (!absent(uncapped) && !isBool(uncapped)) return null;
  if (!absent(resetsAt) && !isText(resetsAt)) return null;
  const limit: UsageLimit = { ...texts, used, amount };
  if (!absent(uncapped)) limit.uncapped = uncapped;
  if (!absent(resetsAt)) limit.resetsAt = resetsAt;
  return limit;
}

export function readProfile(v: unknown): CloudProfile | null {
  if (!isObject(v) || !isInteger(v.version)) return null;
  const stt = readTexts(v.stt, ["service", "model"] as const);
  const formatTexts = readTexts(v.format, ["short", "long", "method"] as const);
  if (!stt || !formatTexts || !isObject(v.format)) return null;
  const { minWords, timeoutMs } = v.format;
  if (!isInteger(minWords) || !isInteger(timeoutMs)) return null;
  const scenarios = readList(v.scenarios, (s) => readTexts(s, ["id", "name", "instruction"] as const));
  if (!scenarios) return null;
  const profile: CloudProfile = {
    version: v.version,
    stt,
    format: { ...formatTexts, minWords, timeoutMs },
    scenarios,
    formatPrompt: null,
  };
  if (!absent(v.defaultScenario)) {
    if (!isText(v.defaultScenario)) return null;
    profile.defaultScenario = v.defaultScenario;
  }
  if (!absent(v.limits)) {
    const limits = readList(v.limits, readUsageLimit);
    if (!limits) return null;
    profile.limits = limits;
  }
  if (!absent(v.prompts)) {
    const prompts = readTexts(v.prompts, ["format", "marks"] as const);
    if (!prompts) return null;
    profile.prompts = prompts;
    profile.formatPrompt = trimWhite(prompts.format) === "" ? null : prompts.format;
  }
  return profile;
}

export function readSpeechKey(v: unknown): SpeechKey | null {
  const texts = readTexts(v, ["service", "key", "expiresAt", "url", "model"] as const);
  if (!texts || !isObject(v) || !isInteger(v.maxSeconds)) return null;
  return { ...texts, maxSeconds: v.maxSeconds };
}

export function readUsage(v: unknown): UsageLimit[] | null {
  return isObject(v) ? readList(v.limits, readUsageLimit) : null;
}

/** The failure word of a reply other than 200. */
export function cloudFailure(status: number, body: string): CloudFailure {
  let type: unknown;
  try {
    const parsed: unknown = JSON.parse(body);
    if (isObject(parsed) && isObject(parsed.error)) type = parsed.error.type;
  } catch {
    type = undefined;
  }
  if (status === 401) return "signInAgain";
  if (status === 403 && (type === "too_many_devices" || type === "device_removed")) return "tooManyDevices";
  if (status === 403 || status === 410) return "noSubscription";
  return "unavailable";
}

// ---- the clean-up call ----

const codePointCount = (text: string): number => {
  let n = 0;
  for (const _ of text) n++;
  return n;
};

export function chatRequest(request: CleanupRequest): ChatRequest {
  const system = buildCleanupPrompt({
    instruction: request.instruction,
    examples: request.examples,
    terms: request.terms,
    appName: request.appName,
    stopsTaken: true,
  });
  const user = wrapTranscript(preprocessTranscript(request.transcript, { questions: true }));
  const tokens = Math.min(MAX_TOKENS, Math.max(MIN_TOKENS, 2 * codePointCount(request.transcript)));
  return {
    model: request.model,
    messages: [
      { role: "system", content: system },
      { role: "user", content: user },
    ],
    max_tokens: tokens,
  };
}

/** The model's answer in a chat reply, or null when the reply holds none. */
export function readChatResponse(v: unknown): ChatAnswer | null {
  if (!isObject(v) || !Array.isArray(v.choices)) return null;
  const first: unknown = v.choices[0];
  if (!isObject(first) || !isObject(first.message) || !isText(first.message.content)) return null;
  return { text: first.message.content, truncated: first.finish_reason === "length" };
}

/** The text to insert: the model's answer when the judge takes it, else the raw transcript. */
export function acceptCleanup(transcript: string, answer: ChatAnswer | null): CleanupResult {
  if (!answer) return { text: transcript, usedAI: false, rejection: null };
  const judged = judgeAnswer(transcript, restoreQuestionMarks(answer.text), answer.truncated);
  return judged.accepted
    ? { text: judged.text, usedAI: true, rejection: null }
    : { text: transcript, usedAI: false, rejection: judged.reason };
}

const trimBase = (base: string): string => base.replace(/\/+$/, "");

export class CloudApiClient {
  private readonly bundleId: string;
  private readonly appVersion: string;
  private readonly base: string;
  private readonly fetchFn: CloudFetch;
  private readonly timeoutMs: number;

  constructor(options: CloudApiOptions) {
    this.bundleId = options.bundleId;
    this.appVersion = options.appVersion;
    this.base = trimBase(options.base ?? BUILD_API_BASE);
    // Called as a plain function: the browser's fetch refuses any other `this`.
    this.fetchFn = options.fetch ?? ((url, init) => globalThis.fetch(url, init));
    this.timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  }

  /** The address of an operation (for tests and diagnostics; carries no key). */
  url(path: string): string {
    return `${this.base}/${path}`;
  }

  headers(key: string, withBody: boolean): Record<string, string> {
    const headers: Record<string, string> = {
      Authorization: `Bearer ${key}`,
      "X-ORVANE-App": this.bundleId,
      "X-ORVANE-Version": this.appVersion,
    };
    if (withBody) headers["Content-Type"] = "application/json";
    return headers;
  }

  /** One call: the parsed JSON of a 200 reply, or a `CloudApiError`. */
  async request(path: string, key: string, body?: unknown, signal?: AbortSignal): Promise<unknown> {
    const withBody = body !== undefined;
    let status: number;
    let text: string;
    try {
      const response = await this.fetchFn(this.url(path), {
        method: withBody ? "POST" : "GET",
        headers: this.headers(key, withBody),
        body: withBody ? JSON.stringify(body) : undefined,
        signal: signal ?? AbortSignal.timeout(this.timeoutMs),
      });
      status = response.status;
      text = await response.text();
    } catch {
      throw new CloudApiError("network", 0);
    }
    if (status !== 200) throw new CloudApiError(cloudFailure(status, text), status);
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw new CloudApiError("unavailable", status);
    }
  }

  async profile(key: string): Promise<CloudProfile> {
    return usable(readProfile(await this.request("cloud/config", key)));
  }

  async speechKey(key: string): Promise<SpeechKey> {
    return usable(readSpeechKey(await this.request("cloud/stt-key", key, {})));
  }

  async usage(seconds: number, key: string): Promise<UsageLimit[]> {
    return usable(readUsage(await this.request("cloud/usage", key, { seconds })));
  }

  /** The cleaned-up transcript; never throws: every failure gives the transcript unchanged. */
  async format(key: string, request: CleanupRequest, signal?: AbortSignal): Promise<CleanupResult> {
    try {
      const reply = await this.request("chat/completions", key, chatRequest(request), signal);
      return acceptCleanup(request.transcript, readChatResponse(reply));
    } catch {
      return { text: request.transcript, usedAI: false, rejection: null };
    }
  }
}

function usable<T>(value: T | null): T {
  if (value === null) throw new CloudApiError("unavailable", 200);
  return value;
}
