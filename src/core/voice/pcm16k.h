#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet::voice {

// The 16 kHz mono copy of a recording that cloud recognition reads: channel 0 of every input
// buffer, linearly interpolated at 16 kHz and kept as 16-bit signed little-endian samples.
struct PcmCapture {
  // Absent when the session keeps no copy; then nothing else here matters.
  std::optional<std::vector<std::uint8_t>> samples;
  // Input samples per output sample.
  double step = 1.0;
  // Where the next output sample lies, in input samples: 1.0 is sample 0 of the coming buffer
  // and 0.0 the carried last sample of the buffer before it.
  double position = 1.0;
  float carry = 0.0f;
};

PcmCapture make_pcm_capture(bool keep, double input_rate);

// Appends the 16 kHz samples of one buffer's channel 0 (x not empty).
void capture_pcm16k(PcmCapture& capture, std::span<const float> x);

// The same resampling into 16-bit values, for a consumer that wants numbers instead of bytes
// (live recognition); `capture.samples` plays no part.
void resample_pcm16k(PcmCapture& capture, std::span<const float> x, std::vector<std::int16_t>& out);

inline constexpr std::size_t kWavHeaderBytes = 44;
std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t data_length);

// Takes the samples out of the capture and writes them as "<name>.wav" beside the recording at
// `recording_path`. The WAV file's name (no folder), or nothing when no copy was kept or the
// file could not be written.
std::optional<std::string> write_pcm_wav(PcmCapture& capture, const std::string& recording_path);

}  // namespace quillet::voice
