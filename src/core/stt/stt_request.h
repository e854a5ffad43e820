#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::stt {

// The status words of a cloud transcription: the call's failure text before the audio stream
// starts, the result's `error` after.
inline constexpr const char* kBadRequest = "bad_request";
inline constexpr const char* kNoAudio = "no_audio";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kOffline = "offline";

// One second of 16 kHz mono 16-bit audio.
inline constexpr std::uint64_t kBytesPerSecond = 32000;
// 100 ms of audio per binary message.
inline constexpr std::size_t kFrameBytes = 3200;

// 5 to 100 bytes of ASCII letters, digits, ".", "-" and "_", ending ".wav", not starting ".":
// a name that can only ever stay inside its folder.
bool recording_name_ok(std::string_view name);

enum class SourceFolder { Cache, Attachment, Unknown };
SourceFolder source_folder(std::string_view source);

// 1 to 100 bytes.
bool model_ok(std::string_view model);
// 1 to 4096 bytes.
bool key_length_ok(std::string_view key);
// A byte below 0x20 other than tab, or 0x7F: such a key cannot stand in a header.
bool has_control_bytes(std::string_view key);

// The language hints passed on: the entries of exactly two bytes, in order.
std::vector<std::string> kept_languages(const std::vector<std::string>& languages);

// The compact configuration message, members in the service's expected order.
std::string config_message(const std::vector<std::string>& languages, std::string_view model);

inline constexpr std::string_view kFinalizeMessage = R"({"type":"finalize"})";

// How many audio bytes may be sent: computed in 64 bits, so no limit wraps around.
std::uint64_t audio_limit(std::uint32_t max_seconds);

// The text without Unicode white space at either end (the text must be UTF-8).
std::string trim_unicode_space(std::string_view text);

}  // namespace quillet::stt
