#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::stt {

// The longest reply message read from the service; a real one is a few tokens. Longer breaks
// the session ("failed").
inline constexpr std::size_t kMaxReplyBytes = 1u << 20;
// The longest transcript kept: hours of speech. A service that sends more fails the session.
inline constexpr std::size_t kMaxTranscriptBytes = 1u << 20;

// The transcript of one session: the final tokens' text so far, and whether the service said
// it has finished.
struct Transcript {
  std::string text;
  bool done = false;
};

// What one text reply from the service means for the session.
enum class ReplyVerdict {
  ReadOn,   // nothing decided: read the next message
  Done,     // the transcript is finished
  Refused,  // an error code that refuses the session (401, 402, 403, 429)
  Failed,   // any other error code, a reply that is not JSON, a transcript over its bound
};

// Applies one text message: an integer "error_code" ends the session; final tokens are
// appended ("<fin>" finishes, "<end>" is skipped); "finished": true finishes. Final text that
// would take the transcript past kMaxTranscriptBytes fails the session and is not kept.
ReplyVerdict apply_reply(std::string_view message, Transcript& transcript);

// The status word of a failed connection: an HTTP answer other than 101 (401 to 403 refuse the
// session, the rest fail it); every other failure (TLS, I/O, time-out, half a handshake) is
// "offline".
const char* connect_error_word(std::optional<int> http_status);

}  // namespace quillet::stt
