/*
 * Locates the samples in a WAV file held in memory and limits how much of them is used.
 * find_wav_samples walks the RIFF chunks, noting the format and data chunks in whichever order
 * they come, and accepts 16 kHz mono 16-bit PCM. The result is an offset and a length into the
 * caller's bytes, not a copy; audio_to_send then shortens the length.
 */
#include "core/stt/wav.h"

#include <algorithm>
#include <cstdint>

namespace quillet::stt {

namespace {

std::uint32_t u32le(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) {
    // Widened to 32 unsigned bits first, so that shifting the top byte by 24 cannot reach a sign
    // bit.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i]));
  };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
std::uint16_t u16le(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

}  // namespace

std::optional<WavSamples> find_wav_samples(std::string_view file) {
  if (file.size() < 12 || !file.starts_with("RIFF")) return std::nullopt;
  if (file.size() < 20 || file.substr(8, 4) != "WAVE") return std::nullopt;
  std::optional<WavSamples> data;
  std::optional<std::string_view> format;
  // 64-bit positions: a size field near 4 GiB must not wrap the walk back into the file.
  std::uint64_t header = 12;
  while (header + 8 <= file.size()) {
    const std::string_view id = file.substr(header, 4);
    const std::uint64_t size = u32le(file, header + 4);
    const std::uint64_t start = header + 8;
    // A chunk may claim more than the file holds, as in a cut-off recording; it then counts up to
    // the end of the file. The loop condition keeps `start` within the file, so the subtraction
    // cannot wrap.
    const std::uint64_t usable = std::min<std::uint64_t>(size, file.size() - start);
    if (id == "data")
      data = WavSamples{static_cast<std::size_t>(start), static_cast<std::size_t>(usable)};
    if (id == "fmt " && usable >= 16) format = file.substr(start, usable);
    // Chunks are padded to even length: one of 5 bytes is followed by a filler byte, and the next
    // header is 6 bytes past `start`.
    header = start + size + (size % 2);
  }
  if (!format || !data || data->length < 2) return std::nullopt;
  const std::string_view f = *format;
  // Format tag, channels, sample rate and bits per sample. The last is read from bytes 14 and 15,
  // which the minimum of 16 guarantees.
  if (u16le(f, 0) != 1 || u16le(f, 2) != 1 || u32le(f, 4) != 16000 || u16le(f, 14) != 16)
    return std::nullopt;
  return data;
}

WavSamples audio_to_send(WavSamples samples, std::uint64_t limit) {
  // Half a sample at the end is dropped: 7 bytes become 6.
  std::uint64_t length = samples.length - samples.length % 2;
  if (length > limit) length = limit;
  return {samples.offset, static_cast<std::size_t>(length)};
}

}  // namespace quillet::stt
