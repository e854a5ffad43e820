/*
 * Interprets what the transcription service sends back. apply_reply is called once per message
 * with the same Transcript, which gathers text and remembers `done` between calls; its verdict
 * tells the caller whether to read on. An error code is looked at before the tokens, so a message
 * carrying both adds no text.
 */
#include "core/stt/stt_replies.h"

#include "core/json_limits.h"
#include "core/stt/stt_request.h"

namespace quillet::stt {

namespace {
// A reply is a few tokens; this bounds the parser's recursion and memory all the same.
constexpr JsonLimits kReplyLimits{kMaxReplyBytes, kMaxJsonDepth};
}  // namespace

ReplyVerdict apply_reply(std::string_view message, Transcript& transcript) {
  const auto parsed = parse_json_within(message, kReplyLimits);
  if (!parsed) return ReplyVerdict::Failed;
  const json& reply = *parsed;
  // JSON that is not an object is skipped, and the verdict repeats what earlier messages settled.
  if (!reply.is_object()) return transcript.done ? ReplyVerdict::Done : ReplyVerdict::ReadOn;
  if (auto code = reply.find("error_code");
      code != reply.end() && (code->is_number_integer() || code->is_number_unsigned())) {
    const auto c = code->get<long long>();
    return (c == 401 || c == 402 || c == 403 || c == 429) ? ReplyVerdict::Refused
                                                          : ReplyVerdict::Failed;
  }
  if (auto tokens = reply.find("tokens"); tokens != reply.end() && tokens->is_array()) {
    for (const json& token : *tokens) {
      if (!token.is_object()) continue;
      auto is_final = token.find("is_final");
      auto text = token.find("text");
      // Text that is not final is passed over, as appending it would put provisional words into
      // the transcript.
      if (is_final == token.end() || !is_final->is_boolean() || !is_final->get<bool>()) continue;
      if (text == token.end() || !text->is_string()) continue;
      const auto& t = text->get_ref<const std::string&>();
      if (t == "<fin>")
        transcript.done = true;
      else if (t != "<end>") {
        // Comparing with the room left avoids an overflowing sum. The subtraction cannot wrap as
        // long as text grows only through this check. Tokens appended earlier from the same
        // message stay in the transcript.
        if (t.size() > kMaxTranscriptBytes - transcript.text.size()) return ReplyVerdict::Failed;
        transcript.text += t;
      }
    }
  }
  if (auto finished = reply.find("finished");
      finished != reply.end() && finished->is_boolean() && finished->get<bool>())
    transcript.done = true;
  return transcript.done ? ReplyVerdict::Done : ReplyVerdict::ReadOn;
}

const char* connect_error_word(std::optional<int> http_status) {
  // No status means no HTTP answer arrived. With one, 403 gives "refused" and 500 gives "failed".
  if (!http_status) return kOffline;
  return (*http_status >= 401 && *http_status <= 403) ? kRefused : kFailed;
}

}  // namespace quillet::stt
