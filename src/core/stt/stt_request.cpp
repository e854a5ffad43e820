/*
 * Checks the inputs of a transcription and prepares what is sent for it. The predicates and
 * source_folder judge names, model and key without touching files or the network. config_message
 * builds the opening settings, audio_limit turns seconds into bytes, and trim_unicode_space strips
 * the ends of a text by repeatedly asking two helpers for the length of the next white-space
 * character.
 */
#include "core/stt/stt_request.h"

#include <array>

#include "core/result.h"

namespace quillet::stt {

bool recording_name_ok(std::string_view name) {
  if (name.size() < 4 || name.size() > 100) return false;
  // ".wav" alone meets the minimum of 4 bytes but fails on its leading dot, so the shortest name
  // accepted is like "a.wav".
  if (!name.ends_with(".wav") || name.front() == '.') return false;
  for (unsigned char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

SourceFolder source_folder(std::string_view source) {
  if (source == "cache") return SourceFolder::Cache;
  if (source == "attachment") return SourceFolder::Attachment;
  return SourceFolder::Unknown;
}

bool model_ok(std::string_view model) { return !model.empty() && model.size() <= 100; }
bool key_length_ok(std::string_view key) { return !key.empty() && key.size() <= 4096; }

bool has_control_bytes(std::string_view key) {
  // Read as unsigned: where char is signed, the bytes of a non-ASCII character would be negative
  // and count as below 0x20.
  for (unsigned char c : key)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

std::vector<std::string> kept_languages(const std::vector<std::string>& languages) {
  std::vector<std::string> kept;
  for (const auto& l : languages)
    if (l.size() == 2) kept.push_back(l);
  return kept;
}

std::string config_message(const std::vector<std::string>& languages, std::string_view model) {
  ordered_json config;
  config["audio_format"] = "pcm_s16le";
  config["language_hints"] = kept_languages(languages);
  config["model"] = std::string(model);
  config["num_channels"] = 1;
  config["sample_rate"] = 16000;
  return dump_ordered_json(config);
}

std::uint64_t audio_limit(std::uint32_t max_seconds) {
  // Widened before multiplying: 200000 seconds give 6400000000 bytes, more than 32 bits hold.
  return static_cast<std::uint64_t>(max_seconds) * kBytesPerSecond;
}

namespace {

// Length of the white-space character at the start of `s`, or 0.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // The two-byte white-space characters, U+0085 and U+00A0.
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    // Joins the payload bits of a three-byte sequence: E3 80 80 gives 0x3000, the ideographic
    // space. The value counts only if the lead byte is 0xE0 to 0xEF, which the next test checks.
    const unsigned cp = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if ((c & 0xF0) == 0xE0 && (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                               cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000))
      return 3;
  }
  return 0;
}

// Length of the white-space character that ends `s`, or 0.
std::size_t space_at_end(std::string_view s) {
  for (std::size_t len : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (s.size() < len) break;
    std::string_view tail = s.substr(s.size() - len);
    // The whole tail must be one white-space character. For a text ending in " ab" the three-byte
    // tail starts with a space of length 1, which is not 3, so nothing is cut.
    if (space_at_start(tail) == len) return len;
  }
  return 0;
}

}  // namespace

// The front goes first; a text of white space alone is then empty, and the second loop ends at
// once.
std::string trim_unicode_space(std::string_view text) {
  while (std::size_t n = space_at_start(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_end(text)) text.remove_suffix(n);
  return std::string(text);
}

}  // namespace quillet::stt
