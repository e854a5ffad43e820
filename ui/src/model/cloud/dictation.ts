/**
 * Cloud dictation of one recording: the right and the account key are checked first, then the
 * dictation profile (kept for a while) and a fresh speech key come from the cloud API, the host
 * transcribes the WAV file with the speech service, the seconds used are reported, and the AI
 * clean-up polishes the transcript. Expected failures are answered as words, never thrown.
 */
import { CloudApiError, type CleanupRequest, type CleanupResult, type CloudProfile, type SpeechKey } from "./cloudApi";

export type DictationError = "not_allowed" | "signed_out" | "used_up" | "offline" | "no_audio" | "empty" | "failed";

export type DictationResult = { text: string } | { error: DictationError };

/** What the host's speech session is given (the platform's `cloudStt` arguments). */
export interface SpeechSessionArgs {
  source: string;
  name: string;
  url: string;
  key: string;
  model: string;
  maxSeconds: number;
  languages: string[];
}

/** What the host's speech session answers: the text, the seconds of audio sent, its failure word. */
export interface SpeechSessionResult {
  text: string;
  seconds: number;
  error: string | null;
}

/** The cloud API calls dictation makes (a `CloudApiClient`). */
export interface DictationClient {
  profile(key: string): Promise<CloudProfile>;
  speechKey(key: string): Promise<SpeechKey>;
  usage(seconds: number, key: string): Promise<unknown>;
  format(key: string, request: CleanupRequest, signal?: AbortSignal): Promise<CleanupResult>;
}

export interface CachedProfile {
  /** When it was read, in milliseconds. */
  at: number;
  profile: CloudProfile;
}

/** What dictation needs of the cloud controller that runs it. */
export interface DictationPorts {
  /** The stored account key, or null. */
  accountKey(): Promise<string | null>;
  /** Whether the user's rights include dictation now. */
  canDictate(): boolean;
  /** The host's speech session; null where there is none (a plain web page). */
  cloudStt: ((args: SpeechSessionArgs) => Promise<SpeechSessionResult>) | null;
  client(): DictationClient | Promise<DictationClient>;
  /** The controller's cached profile, which plan checks refresh and sign-out clears. */
  cachedProfile(): CachedProfile | null;
  cacheProfile(cached: CachedProfile): void;
  now?(): number;
}

/** A profile this young is used again without asking. */
export const PROFILE_CACHE_MS = 600_000;
/** The host's session is waited for this long; it goes on by its own limits when the wait ends. */
export const SPEECH_WAIT_MS = 60_000;

/** The dictation word of a failed cloud API call; status 429 wins over the failure word. */
export function apiDictationError(error: CloudApiError): DictationError {
  if (error.status === 429) return "used_up";
  switch (error.failure) {
    case "signInAgain":
      return "signed_out";
    case "noSubscription":
    case "tooManyDevices":
      return "not_allowed";
    case "network":
      return "offline";
    default:
      return "failed";
  }
}

/** The dictation word of a speech session's failure (its status word, or anything else thrown). */
export function speechDictationError(failure: unknown): DictationError {
  if (failure === "offline") return "offline";
  if (failure === "no_audio") return "no_audio";
  return "failed";
}

function dictationError(error: unknown): DictationError {
  return error instanceof CloudApiError ? apiDictationError(error) : speechDictationError(error);
}

class SpeechWaitEnded extends Error {}

/** The session's answer, or a failure once `ms` have passed; the session itself is left running. */
function within<T>(work: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new SpeechWaitEnded("speech session took too long")), ms);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/**
 * Turns the recorded WAV file `name` (in the host's `source` folder) into finished text. Rejects
 * only when something outside the cloud calls fails, such as reading the account key.
 */
export async function dictate(
  ports: DictationPorts,
  source: string,
  name: string,
  language: string,
): Promise<DictationResult> {
  const key = await ports.accountKey();
  if (key === null || !ports.canDictate()) return { error: "not_allowed" };
  const cloudStt = ports.cloudStt;
  if (cloudStt === null) return { error: "failed" };
  const client = await ports.client();
  const now = ports.now ?? Date.now;

  let profile: CloudProfile;
  let session: SpeechSessionResult;
  try {
    const cached = ports.cachedProfile();
    if (cached === null || now() - cached.at > PROFILE_CACHE_MS) {
      profile = await client.profile(key);
      ports.cacheProfile({ at: now(), profile });
    } else profile = cached.profile;
    const speech = await client.speechKey(key);
    session = await within(
      cloudStt({
        source,
        name,
        url: speech.url,
        key: speech.key,
        model: speech.model,
        maxSeconds: speech.maxSeconds,
        languages: language === "en" ? ["en", "ru"] : ["ru", "en"],
      }),
      SPEECH_WAIT_MS,
    );
  } catch (error) {
    return { error: dictationError(error) };
  }

  if (session.seconds > 0) {
    // Reported for the record only: neither its answer nor its failure changes the dictation.
    client.usage(session.seconds, key).catch(() => undefined);
  }
  const transcript = session.text.trim();
  if (transcript === "") {
    return { error: session.error === null ? "empty" : speechDictationError(session.error) };
  }
  const cleaned = await client.format(
    key,
    { transcript, model: profile.format.short, instruction: profile.formatPrompt ?? "" },
    AbortSignal.timeout(profile.format.timeoutMs),
  );
  return { text: cleaned.text };
}
