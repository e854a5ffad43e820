#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/bridge/commands.h"
#include "core/result.h"
#include "core/stt/stt_replies.h"

namespace quillet::cloud_stt {

// Where the speech service is: the session connects to `host` on `port` and builds its request
// from `path`; the page's `url` must equal `url`. `anchors` (PEM) are the only roots trusted.
struct SttEndpoint {
  std::string host;
  std::uint16_t port = 443;
  std::string path;
  std::string url;
  std::string anchors;
};

// The built-in endpoint (the build's speech host) with the compiled-in roots.
SttEndpoint builtin_endpoint();

// The endpoint named by a "wss://host[:port]/path" URL (test builds point the session at a fake
// this way), with the given roots; nothing for any other form.
std::optional<SttEndpoint> endpoint_from_url(std::string_view url, std::string anchors);

// The session's time limits; tests shorten them.
struct SttTimings {
  std::chrono::milliseconds connect{10'000};
  // Every socket read and write of the handshakes, and every write after it.
  std::chrono::milliseconds io{10'000};
  // How long replies are read after each audio frame: those already there, in a moment.
  std::chrono::nanoseconds stream_poll{std::chrono::milliseconds(1)};
  // The wait for the final tokens after the finalize message, whatever the service sends.
  std::chrono::milliseconds final_wait{10'000};
};

// The folders the sources name; nothing when one cannot be determined.
struct SttFolders {
  std::optional<std::string> cache;
  std::optional<std::string> attachment;
};

struct SttResult {
  std::string text;
  double seconds = 0;
  std::optional<std::string> error;
};

// A status word (the call fails with it) or a result (the stream had started).
using SttOutcome = std::variant<std::string, SttResult>;

// The whole session: checks, file, connection, configuration, audio, final tokens, close; and
// under "cache", the file deleted whatever the outcome once its path was known. Cancelling
// `cancel` (the app quitting) ends a session at once, "offline".
SttOutcome cloud_stt_session(const CloudSttArgs& args, const SttFolders& folders,
                             const SttEndpoint& endpoint, const SttTimings& timings = {},
                             GCancellable* cancel = nullptr);

// The command's answer: {"text","seconds","error"} in that order, or the word as its failure.
Outcome run_cloud_stt(const CloudSttArgs& args, const SttFolders& folders,
                      const SttEndpoint& endpoint, const SttTimings& timings = {},
                      GCancellable* cancel = nullptr);

}  // namespace quillet::cloud_stt
