/*
 * Small helpers for live dictation: they join transcript parts, turn samples into a level and its
 * JSON text, choose a locale and limit how often levels are sent. Apart from the gate, which
 * remembers the last time it let a level through, they keep no state.
 */
#include "core/voice/live_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quillet::voice {
namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point that starts at `at` and its length; malformed bytes count as one non-space unit.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A stray
  // continuation byte gets 0 and is stepped over as one unit.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || at + len > s.size()) return {0xFFFD, 1};
  if (len == 1) return {b, 1};
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[at + k]);
    if ((cont & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (cont & 0x3F);
  }
  return {c, len};
}

// Walks forward over whole code points, moving `end` past each non-space one, so inner spaces
// stay: " a b " ends with start 1 and end 4.
std::string_view trim(std::string_view s) {
  std::size_t start = 0, end = 0, at = 0;
  bool seen = false;
  while (at < s.size()) {
    const auto [c, len] = decode(s, at);
    if (!is_white_space(c)) {
      if (!seen) start = at;
      seen = true;
      end = at + len;
    }
    at += len;
  }
  return seen ? s.substr(start, end - start) : std::string_view();
}

}  // namespace

std::string join_transcript(std::string_view committed, std::string_view pending) {
  const std::string_view a = trim(committed), b = trim(pending);
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out;
  out.reserve(a.size() + 1 + b.size());
  out.append(a).append(" ").append(b);
  return out;
}

// An RMS of 0.05 gives 0.4; from 0.125 upwards the level stays at 1.
float voice_level(std::span<const float> x) {
  float sum = 0.0f;
  for (float s : x) sum += s * s;
  // fmin, not std::min: a NaN from a broken device reads as full scale, never as NaN (which
  // JSON cannot carry).
  return std::fmin(8.0f * std::sqrt(sum / static_cast<float>(x.size())), 1.0f);
}

// to_chars ignores the locale, so the decimal separator is a point, as JSON requires.
std::string level_json(float level) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, level);
  if (ec != std::errc{}) return "0";
  return std::string(buffer, end);
}

std::string recognition_locale(std::string_view language) {
  if (language == "ru") return "ru-RU";
  if (language == "en") return "en-US";
  return std::string(language);
}

// `last_` moves to `now`, not by a fixed step: after a level at 100 ms the next is due at 190 ms.
// The gate has no lock of its own, so callers on several threads must bring one.
bool LevelGate::due(std::chrono::nanoseconds now) {
  if (now < last_ || now - last_ < kLevelInterval) return false;
  last_ = now;
  return true;
}

}  // namespace quillet::voice
