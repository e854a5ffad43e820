#pragma once

#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace quillet::voice {

// The transcript the user sees: the committed text and the running task's text, each trimmed of
// Unicode white space, joined with one space; empty parts are left out.
std::string join_transcript(std::string_view committed, std::string_view pending);

// Eight times the RMS of channel 0, capped at 1 (32-bit arithmetic; x not empty).
float voice_level(std::span<const float> x);

// A level as the "voice-level" payload: the shortest decimal text that reads back as the same
// 32-bit value.
std::string level_json(float level);

// The recogniser's locale for the page's language: "ru" and "en" name their main region, any
// other text is taken as it stands.
std::string recognition_locale(std::string_view language);

// At most one level event per kLevelInterval of monotonic time. Readings that go backwards
// send nothing.
class LevelGate {
 public:
  static constexpr std::chrono::nanoseconds kLevelInterval = std::chrono::milliseconds(90);

  explicit LevelGate(std::chrono::nanoseconds installed_at) : last_(installed_at) {}

  // True when a level is due at `now`; it then counts as the time of the last event.
  bool due(std::chrono::nanoseconds now);

 private:
  std::chrono::nanoseconds last_;
};

}  // namespace quillet::voice
