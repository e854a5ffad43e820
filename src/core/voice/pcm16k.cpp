// Built with -ffp-contract=off: the copy must be the same bit for bit on every machine, so no
// multiply-add may be fused.
#include "core/voice/pcm16k.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "core/fd.h"

namespace quillet::voice {
namespace {

// The largest float below 0.5: adding it rounds half away from zero without pushing values
// just below .5 over (0.49999997 + 0.5 would round up in float arithmetic).
constexpr float kJustBelowHalf = 0.49999997f;

// Interpolates between neighbouring samples and carries its place over to the next buffer, so the
// buffer borders leave no gap. At 48 kHz the step is 3: positions 1, 4, 7 yield x[0], x[3], x[6].
// The buffer must not be empty, and the step must be positive for the loop to end.
template <typename Sink>
void resample(PcmCapture& c, std::span<const float> x, Sink&& sink) {
  const std::size_t n = x.size();
  while (c.position < static_cast<double>(n)) {
    const auto i = static_cast<std::size_t>(std::floor(c.position));
    const float p = i > 0 ? x[i - 1] : c.carry;
    const float cur = x[i];
    const auto f = static_cast<float>(c.position - static_cast<double>(i));
    const float v = (f * (cur - p) + p) * 32767.0f;
    sink(v);
    c.position += c.step;
  }
  // Moves the position onto the next buffer's scale. With 480 samples, 480.5 becomes 0.5, halfway
  // between the carried sample and the next buffer's first.
  c.position -= static_cast<double>(n);
  c.carry = x[n - 1];
}

std::int16_t round_clamp(float v) {
  // NaN from a broken device becomes silence rather than undefined behaviour.
  if (std::isnan(v)) return 0;
  // The offset takes the sign of v, so 2.5 becomes 3 and -2.5 becomes -3.
  const float r = std::trunc(v + std::copysign(kJustBelowHalf, v));
  // The limits are applied before the cast, because converting a float outside the 16-bit range is
  // undefined.
  if (r >= 32767.0f) return 32767;
  if (r <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(r);
}

// Shifting fixes the little-endian order whatever the machine's own byte order is.
void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

// A write may take only part of the data, so the loop goes on from where it stopped; an
// interrupted call is repeated with nothing skipped.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

PcmCapture make_pcm_capture(bool keep, double input_rate) {
  PcmCapture c;
  if (keep) c.samples.emplace();
  c.step = input_rate / 16000.0;
  return c;
}

void capture_pcm16k(PcmCapture& capture, std::span<const float> x) {
  if (!capture.samples || x.empty()) return;
  auto& out = *capture.samples;
  resample(capture, x, [&](float v) {
    // The unsigned cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
    const auto s = static_cast<std::uint16_t>(round_clamp(v));
    out.push_back(static_cast<std::uint8_t>(s & 0xff));
    out.push_back(static_cast<std::uint8_t>(s >> 8));
  });
}

void resample_pcm16k(PcmCapture& capture, std::span<const float> x,
                     std::vector<std::int16_t>& out) {
  if (x.empty()) return;
  resample(capture, x, [&](float v) { out.push_back(round_clamp(v)); });
}

std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t data_length) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  auto tag = [&](std::size_t at, const char* four) {
    for (int k = 0; k < 4; ++k) h[at + k] = static_cast<std::uint8_t>(four[k]);
  };
  tag(0, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36, so 32000
  // data bytes give 32036.
  put_u32(&h[4], data_length + 36);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put_u32(&h[16], 16);
  put_u16(&h[20], 1);
  put_u16(&h[22], 1);
  put_u32(&h[24], 16000);
  // Bytes per second: 16000 samples of 2 bytes each.
  put_u32(&h[28], 32000);
  put_u16(&h[32], 2);
  put_u16(&h[34], 16);
  tag(36, "data");
  put_u32(&h[40], data_length);
  return h;
}

std::optional<std::string> write_pcm_wav(PcmCapture& capture, const std::string& recording_path) {
  if (!capture.samples) return std::nullopt;
  // The samples leave the capture before any file work, so even a failed write uses them up, and
  // later buffers add nothing.
  const std::vector<std::uint8_t> samples = std::move(*capture.samples);
  capture.samples.reset();

  const auto slash = recording_path.rfind('/');
  const auto dot = recording_path.rfind('.');
  // A dot counts only after the last slash: "/v/17.m4a" becomes "/v/17.wav", but "/a.b/rec"
  // becomes "/a.b/rec.wav".
  std::string path = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? recording_path.substr(0, dot)
                         : recording_path;
  path += ".wav";

  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::nullopt;
  const auto header = wav_header(static_cast<std::uint32_t>(samples.size()));
  if (!write_all(fd.get(), header.data(), header.size())) return std::nullopt;
  if (!write_all(fd.get(), samples.data(), samples.size())) return std::nullopt;
  // Closed by hand because an error reported only at close also means the copy cannot be relied
  // on.
  if (::close(fd.release()) != 0) return std::nullopt;
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quillet::voice
