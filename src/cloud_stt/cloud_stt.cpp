/*
 * Runs one speech-to-text session from a WAV file to an answer for the page. The request is
 * checked, the file read and cut to its allowed length, and the samples streamed over an
 * `SttConnection` while replies gather in one `stt::Transcript`. A finalize message then asks for
 * the last tokens, which are awaited for a limited time. Failures up to the configuration message
 * come back as a bare status word; later ones travel inside an `SttResult` beside the text heard
 * so far. `run_cloud_stt` turns either form into the command's outcome.
 */
#include "cloud_stt/cloud_stt.h"

#include <fcntl.h>
#include <glib.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "cloud_stt/ca_roots.h"
#include "cloud_stt/stt_connection.h"
#include "core/fd.h"
#include "core/stt/stt_request.h"
#include "core/stt/wav.h"

#ifndef QUILLET_STT_HOST
// Used only when the build has not defined the host itself.
#define QUILLET_STT_HOST "stt-rt.soniox.com"
#endif

namespace quillet::cloud_stt {

using namespace std::chrono;
using stt::Message;
using stt::Opcode;

namespace {

constexpr const char* kSttPath = "/transcribe-websocket";

// The whole file, or nothing when it cannot be read as a regular file.
std::optional<std::string> read_whole(const std::string& path) {
  // O_NONBLOCK: a named pipe in the folder must not hang the session.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  // The check is made on the open descriptor, not the path, so the file examined is the one that
  // is read.
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes;
  // The size only saves reallocations; the loop reads to the end of the file, even if its length
  // has changed since.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A failed read drops the bytes already gathered, so a damaged file is never sent in part.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Removes the cached recording when the session ends, however it ends.
struct DeleteWhenDone {
  std::string path;
  // An empty path means there is nothing to delete. The result of `unlink` is ignored, so a file
  // that has already gone does not change the outcome.
  ~DeleteWhenDone() {
    if (!path.empty()) (void)::unlink(path.c_str());
  }
};

// Gives the 16 random bytes a WebSocket handshake key must hold, as 24 base64 characters. The
// session passes the same key to the request and to `SttConnection::open`, which checks the
// server's answer against it.
std::string fresh_key_base64() {
  unsigned char bytes[16];
  gnutls_rnd(GNUTLS_RND_NONCE, bytes, sizeof bytes);
  std::unique_ptr<gchar, decltype(&g_free)> b64(g_base64_encode(bytes, sizeof bytes), &g_free);
  return b64.get();
}

// Reads replies until one ends the session (its word), the transcript is done, or `deadline`
// passes (nothing). The deadline is checked between messages, so a service that floods the
// connection with interim tokens or pings cannot hold the session past it.
std::optional<std::string> read_stt_results(SttConnection& connection, stt::Transcript& transcript,
                                            SttConnection::Clock::time_point deadline) {
  if (connection.shut()) return stt::kOffline;
  for (;;) {
    Message message;
    // A timeout and a finished transcript both return nothing, so the caller must look at
    // `transcript.done` to tell them apart.
    switch (connection.read(message, deadline)) {
      case SttConnection::Read::TimedOut:
        return std::nullopt;
      case SttConnection::Read::TooLarge:
        return stt::kFailed;
      case SttConnection::Read::Error:
        return stt::kOffline;
      case SttConnection::Read::Message:
        break;
    }
    // A close is a normal end only after the transcript was done; before that, text may be
    // missing.
    if (message.opcode == Opcode::Close) {
      if (transcript.done) return std::nullopt;
      return stt::kFailed;
    }
    // Binary messages match neither branch and are skipped.
    if (message.opcode == Opcode::Text) {
      switch (stt::apply_reply(message.payload, transcript)) {
        case stt::ReplyVerdict::Refused:
          return stt::kRefused;
        case stt::ReplyVerdict::Failed:
          return stt::kFailed;
        case stt::ReplyVerdict::Done:
          return std::nullopt;
        case stt::ReplyVerdict::ReadOn:
          break;
      }
    }
    if (SttConnection::Clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace

SttEndpoint builtin_endpoint() {
  SttEndpoint e;
  e.host = QUILLET_STT_HOST;
  e.port = 443;
  e.path = kSttPath;
  // Built from the same host and path as the fields above, because the session compares the page's
  // URL with it as an exact string.
  e.url = std::string("wss://") + QUILLET_STT_HOST + kSttPath;
  e.anchors = std::string(ca_roots());
  return e;
}

std::optional<SttEndpoint> endpoint_from_url(std::string_view url, std::string anchors) {
  constexpr std::string_view kScheme = "wss://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = rest.substr(0, slash);
  SttEndpoint e;
  e.path = std::string(rest.substr(slash));
  e.port = 443;
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits reach at most 99999, so the sum below cannot overflow before the range check.
    // "host:" is refused here for having no digits.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    e.port = static_cast<std::uint16_t>(port);
    authority = authority.substr(0, colon);
  }
  // Refuses user names, bracketed IPv6 addresses, queries and fragments. Spaces and control bytes
  // are refused too, since host and path go on into the text of the upgrade request.
  if (authority.empty() || stt::has_control_bytes(authority) ||
      authority.find_first_of(" @/?#[]") != std::string_view::npos ||
      e.path.find_first_of(" ?#") != std::string::npos || stt::has_control_bytes(e.path))
    return std::nullopt;
  e.host = std::string(authority);
  e.url = std::string(url);
  e.anchors = std::move(anchors);
  return e;
}

SttOutcome cloud_stt_session(const CloudSttArgs& args, const SttFolders& folders,
                             const SttEndpoint& endpoint, const SttTimings& timings,
                             GCancellable* cancel) {
  // Must come before the name is joined to the folder, since the resulting path is read and, for
  // the cache, deleted.
  if (!stt::recording_name_ok(args.name)) return std::string(stt::kBadRequest);
  const auto source = stt::source_folder(args.source);
  if (source == stt::SourceFolder::Unknown) return std::string(stt::kBadRequest);
  const auto& folder = source == stt::SourceFolder::Cache ? folders.cache : folders.attachment;
  // Returns before `cleanup` exists, as there is no path to delete yet.
  if (!folder) return std::string(stt::kFailed);
  const std::string path = *folder + "/" + args.name;
  // Attachments are the user's files and stay; only the recording's cached copy goes.
  DeleteWhenDone cleanup{source == stt::SourceFolder::Cache ? path : std::string()};

  // `file` owns the audio bytes and `pcm` is only a view into them, so it has to live until the
  // last frame is sent.
  const auto file = read_whole(path);
  if (!file) return std::string(stt::kNoAudio);
  const auto samples = stt::find_wav_samples(*file);
  if (!samples) return std::string(stt::kNoAudio);
  const auto audio = stt::audio_to_send(*samples, stt::audio_limit(args.max_seconds));
  const std::string_view pcm = std::string_view(*file).substr(audio.offset, audio.length);

  // Checked after `cleanup` is set, so a cached recording is deleted even when the URL, model or
  // key is refused.
  if (args.url != endpoint.url || !stt::model_ok(args.model) || !stt::key_length_ok(args.key))
    return std::string(stt::kBadRequest);
  const std::string key_base64 = fresh_key_base64();
  const auto request = stt::upgrade_request(endpoint.host, endpoint.path, key_base64, args.key);
  if (!request) return std::string(stt::kBadRequest);

  auto opened = SttConnection::open(endpoint, *request, key_base64, timings, cancel);
  if (auto* word = std::get_if<std::string>(&opened)) return *word;
  // The connection stays owned by `opened`; this reference is valid until the function returns.
  SttConnection& connection = *std::get<std::unique_ptr<SttConnection>>(opened);

  // The last failure reported as a bare word. From here on, errors go into `status` so that text
  // already received is kept.
  if (!connection.send(Opcode::Text, stt::config_message(args.languages, args.model)))
    return std::string(stt::kOffline);

  stt::Transcript transcript;
  std::uint64_t sent = 0;
  std::optional<std::string> status;
  bool ended = false;
  // Sends frames of `kFrameBytes` and a shorter last one: if that were 4,000, then 10,000 bytes
  // would go as 4,000, 4,000 and 2,000. With no samples the loop is skipped and the finalize
  // message follows directly.
  for (std::size_t at = 0; at < pcm.size();) {
    const std::size_t n = std::min(pcm.size() - at, stt::kFrameBytes);
    if (!connection.send(Opcode::Binary, pcm.substr(at, n))) {
      status = stt::kOffline;
      ended = true;
      break;
    }
    at += n;
    // Counts only frames whose send succeeded, so the reported seconds leave out audio that was
    // never delivered.
    sent += n;
    // Only what has come by now, and never more than a moment's reading.
    if (auto word = read_stt_results(connection, transcript,
                                     SttConnection::Clock::now() + timings.stream_poll)) {
      status = std::move(word);
      ended = true;
      break;
    }
  }
  if (!ended && !connection.send(Opcode::Text, stt::kFinalizeMessage)) {
    status = stt::kOffline;
    ended = true;
  }
  // `ended` means an error has already settled the status, so waiting for final tokens would only
  // delay the answer.
  if (!ended) {
    const auto deadline = SttConnection::Clock::now() + timings.final_wait;
    if (!transcript.done) status = read_stt_results(connection, transcript, deadline);
    // The deadline passed without the finish.
    if (!status && !transcript.done) status = stt::kFailed;
  }
  (void)connection.send(Opcode::Text, "");
  (void)connection.send(Opcode::Close, "");

  // Sending three times `kBytesPerSecond` gives 3.0 seconds. The text is returned even when
  // `status` holds an error.
  return SttResult{stt::trim_unicode_space(transcript.text),
                   static_cast<double>(sent) / static_cast<double>(stt::kBytesPerSecond), status};
}

Outcome run_cloud_stt(const CloudSttArgs& args, const SttFolders& folders,
                      const SttEndpoint& endpoint, const SttTimings& timings,
                      GCancellable* cancel) {
  SttOutcome outcome;
  // Exceptions, such as a failed allocation for a large file, become an ordinary failure here.
  // Unwinding still runs the session's destructors, so the cached file is deleted and the
  // connection closed.
  try {
    outcome = cloud_stt_session(args, folders, endpoint, timings, cancel);
  } catch (...) {
    return failure(stt::kFailed);
  }
  // Only a bare word fails the command. A session that broke while streaming still succeeds, with
  // its word under "error" beside the partial text.
  if (auto* word = std::get_if<std::string>(&outcome)) return failure(*word);
  const auto& result = std::get<SttResult>(outcome);
  ordered_json answer;
  answer["text"] = result.text;
  answer["seconds"] = result.seconds;
  // Both branches are spelled as `ordered_json` because the conditional needs one common type;
  // without an error the key is present and null.
  answer["error"] = result.error ? ordered_json(*result.error) : ordered_json(nullptr);
  std::string text = dump_ordered_json(answer);
  return success_text(std::move(text));
}

}  // namespace quillet::cloud_stt
