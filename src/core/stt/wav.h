#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::stt {

// Where the samples of a usable recording lie in its file.
struct WavSamples {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The sample data of a 16 kHz mono 16-bit integer PCM WAV file, or nothing when the file is not
// one. Chunks are walked from byte 12 with their pad bytes; a chunk that runs past the end of
// the file is cut there; of repeated chunks the last counts.
std::optional<WavSamples> find_wav_samples(std::string_view file);

// The part of the samples to send: an even length, at most `limit` bytes.
WavSamples audio_to_send(WavSamples samples, std::uint64_t limit);

}  // namespace quillet::stt
