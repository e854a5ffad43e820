/*
 * Checks how captured float audio becomes a 16 kHz, 16-bit copy and then a WAV file.
 * make_pcm_capture sets up the state for one input rate, capture_pcm16k appends little-endian
 * samples buffer by buffer, and write_pcm_wav takes the samples out and writes them behind a
 * header. Buffers must arrive in order, because the position and the last input sample are carried
 * from one call to the next. An output is made only once the input sample after it is known, so
 * the end of a stream stays unwritten.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/voice/pcm16k.h"

namespace quillet::voice {
namespace {

namespace fs = std::filesystem;

std::vector<std::int16_t> as_samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> out;
  // Puts the low byte first, so 0x00 0x40 gives 0x4000 = 16384. The bound k + 1 leaves out an odd
  // byte at the end.
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
    out.push_back(static_cast<std::int16_t>(bytes[k] | (bytes[k + 1] << 8)));
  return out;
}

// Feeds each buffer in a call of its own, so the carry between calls takes part in the result.
std::vector<std::int16_t> copy_of(double rate, const std::vector<std::vector<float>>& buffers) {
  PcmCapture c = make_pcm_capture(true, rate);
  for (const auto& b : buffers) capture_pcm16k(c, b);
  return as_samples(*c.samples);
}

// A float whose product with 32767 is exactly `target` in float arithmetic.
float scaled_to(float target) {
  float x = target / 32767.0f;
  // The division rounds, so the product can miss the target by a hair, and just under 2.5 would
  // round to 2 instead of 3. Each step moves x to the neighbouring float on the side where the
  // product gets closer.
  for (int k = 0; k < 64 && x * 32767.0f != target; ++k)
    x = std::nextafter(x, x * 32767.0f < target ? 10.0f : -10.0f);
  EXPECT_EQ(x * 32767.0f, target);
  return x;
}

// The two amplitudes add up to at most 0.9, so clamping never blurs a comparison.
std::vector<float> signal(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t k = 0; k < n; ++k)
    x[k] = 0.8f * std::sin(static_cast<float>(k) * 0.0731f) +
           0.1f * std::sin(static_cast<float>(k) * 1.3f);
  return x;
}

TEST(PcmCopy, AtSixteenKilohertzEveryInputSampleComesOutOneForOne) {
  const std::vector<float> a{0.0f, 0.5f, -0.25f}, b{1.0f, -1.0f};
  // The last sample waits for the next buffer: it is the first output taken through the carry.
  EXPECT_EQ(copy_of(16000, {a, b}), (std::vector<std::int16_t>{0, 16384, -8192, 32767}));
}

TEST(PcmCopy, AtFortyEightKilohertzTakesEveryThirdSampleAndCarriesAcrossBuffers) {
  std::vector<float> first(4096), second(8);
  // The first buffer rises from zero and the second is negative throughout, so a sample taken from
  // the wrong buffer or place shows up.
  for (std::size_t k = 0; k < first.size(); ++k) first[k] = static_cast<float>(k) / 8192.0f;
  for (std::size_t k = 0; k < second.size(); ++k) second[k] = -static_cast<float>(k + 1) / 64.0f;
  PcmCapture c = make_pcm_capture(true, 48000);
  capture_pcm16k(c, first);
  // Position 0 stands for the carried sample and 1 for the first sample of the next buffer. The
  // next output is therefore exactly the carry.
  EXPECT_EQ(c.position, 0.0);
  EXPECT_EQ(c.carry, first.back());
  const auto after_first = as_samples(*c.samples);
  // Outputs fall on inputs 0, 3, … 4092, which makes 1365. The next is due at 4095, the last
  // sample, and has to wait for its successor.
  ASSERT_EQ(after_first.size(), 1365u);
  for (std::size_t k = 0; k < after_first.size(); k += 97)
    EXPECT_EQ(after_first[k], std::lround(first[3 * k] * 32767.0f)) << k;
  capture_pcm16k(c, second);
  const auto all = as_samples(*c.samples);
  // Three frames after the carry comes second[2], then second[5]; second[8] would lie past the
  // end.
  ASSERT_EQ(all.size(), 1365u + 3u);
  EXPECT_EQ(all[1365], std::lround(first[4095] * 32767.0f));  // from the carry
  EXPECT_EQ(all[1366], std::lround(second[2] * 32767.0f));
  EXPECT_EQ(all[1367], std::lround(second[5] * 32767.0f));
}

TEST(PcmCopy, AtFortyFourPointOneKilohertzInterpolatesBetweenNeighbours) {
  const auto x = signal(600);
  const auto out = copy_of(44100, {x});
  ASSERT_EQ(out.size(), 218u);  // outputs at 0, 2.75625, … up to 597.60625
  for (std::size_t k = 0; k < out.size(); ++k) {
    // The step is 44100 / 16000 = 2.75625 input samples. Output 1 lies at 2.75625, so it takes
    // x[2] plus 0.75625 of the way to x[3].
    const double t = 2.75625 * static_cast<double>(k);
    const auto i = static_cast<std::size_t>(t);
    const double expected = (x[i] + (t - static_cast<double>(i)) * (x[i + 1] - x[i])) * 32767.0;
    // Rounding to a whole number costs up to 0.5; the rest allows for float arithmetic.
    EXPECT_NEAR(out[k], expected, 0.5 + 1e-3) << k;
  }
}

TEST(PcmCopy, SplitBuffersGiveTheSameCopyAsOneBuffer) {
  const auto x = signal(20000);
  for (double rate : {16000.0, 48000.0, 44100.0}) {
    std::vector<std::vector<float>> parts;
    // Uneven sizes, including one-frame buffers and a split inside an interpolation step.
    const std::size_t sizes[] = {1, 4096, 7, 1, 333, 4096, 2, 1024};
    std::size_t at = 0;
    for (std::size_t k = 0; at < x.size(); ++k) {
      const std::size_t n = std::min(sizes[k % std::size(sizes)], x.size() - at);
      parts.emplace_back(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n));
      at += n;
    }
    // Demands equality, not nearness: where a buffer ends must not change even one rounding.
    EXPECT_EQ(copy_of(rate, parts), copy_of(rate, {x})) << rate;
  }
}

TEST(PcmCopy, ScalesRoundsHalfAwayFromZeroAndClamps) {
  // The scale is 32767, so -1.0 gives -32767 and -32768 is reached only by clamping. Halves go
  // away from zero, and NaN becomes silence.
  struct Case {
    float in;
    std::int16_t out;
  } cases[] = {
      {1.0f, 32767},
      {-1.0f, -32767},
      {1.5f, 32767},
      {-1.5f, -32768},
      {scaled_to(2.5f), 3},
      {scaled_to(-2.5f), -3},
      {scaled_to(0.4f), 0},
      {scaled_to(0.5f), 1},
      {scaled_to(-0.5f), -1},
      {0.0f, 0},
      {NAN, 0},
  };
  for (const auto& c : cases) {
    // The sample goes first, then a second one that pushes it out.
    const auto out = copy_of(16000, {{c.in, 0.0f}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.out) << c.in;
  }
}

TEST(PcmCopy, KeepsNothingWhenNoCopyWasAsked) {
  PcmCapture c = make_pcm_capture(false, 48000);
  capture_pcm16k(c, std::vector<float>(4096, 0.5f));
  EXPECT_FALSE(c.samples);
  // Still the starting value. At this rate a processed buffer of 4096 would have left 0, so the
  // buffer was not resampled at all.
  EXPECT_EQ(c.position, 1.0);
}

TEST(WavFile, HeaderHoldsSixteenKilohertzMonoSixteenBit) {
  // The argument is the data length in bytes: 32000 is 0x7d00, and the RIFF length is 36 more,
  // 0x7d24. The byte rate, 16000 × 2, happens to be 0x7d00 as well.
  const auto h = wav_header(32000);
  const std::uint8_t expected[44] = {'R', 'I', 'F',  'F',  0x24, 0x7d, 0,    0,    'W',  'A', 'V',
                                     'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                     1,   0,   0x80, 0x3e, 0,    0,    0x00, 0x7d, 0,    0,   2,
                                     0,   16,  0,    'd',  'a',  't',  'a',  0x00, 0x7d, 0,   0};
  EXPECT_TRUE(std::equal(h.begin(), h.end(), std::begin(expected)));
  // 0xFFFFFFF0 + 36 is 0x100000014, of which the field keeps 0x00000014.
  const auto big = wav_header(0xFFFFFFF0u);
  EXPECT_EQ(big[4], 0x14);  // data length + 36 wraps in 32 bits
  EXPECT_EQ(big[7], 0x00);
}

class WavWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be a writable array, because mkdtemp fills in the X characters in place.
    char pattern[] = "/tmp/quillet-wav-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir;
};

TEST_F(WavWrite, EmptyCaptureWritesTheBareHeader) {
  PcmCapture c = make_pcm_capture(true, 48000);
  // The path given is that of the recording; the copy goes beside it with the extension changed,
  // and only the file name comes back.
  EXPECT_EQ(write_pcm_wav(c, (dir / "1700000000000.m4a").string()), "1700000000000.wav");
  const auto bytes = read(dir / "1700000000000.wav");
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes[4], 36);
  EXPECT_EQ(bytes[40], 0);
  EXPECT_FALSE(c.samples);  // taken out
  EXPECT_EQ(write_pcm_wav(c, (dir / "1700000000000.m4a").string()), std::nullopt);
}

TEST_F(WavWrite, WritesTheSamplesAfterTheHeaderAndReplacesAnOldFile) {
  // Longer than the new file, so a leftover tail would show in the size below.
  std::ofstream(dir / "5.wav") << std::string(1000, 'x');
  PcmCapture c = make_pcm_capture(true, 16000);
  // 0.5 gives 16384 = 0x4000 and -0.5 gives -16384 = 0xc000. The third sample only pushes the
  // second one out and is not written.
  capture_pcm16k(c, std::vector<float>{0.5f, -0.5f, 0.0f});
  ASSERT_EQ(write_pcm_wav(c, (dir / "5.m4a").string()), "5.wav");
  const auto bytes = read(dir / "5.wav");
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytes[40], 4);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end()),
            (std::vector<std::uint8_t>{0x00, 0x40, 0x00, 0xc0}));
}

TEST_F(WavWrite, NothingWithoutACopyOrWhereNoFileCanBeMade) {
  // Unlike an empty capture, which still writes a header, a capture without a copy makes no file.
  PcmCapture none = make_pcm_capture(false, 16000);
  EXPECT_EQ(write_pcm_wav(none, (dir / "1.m4a").string()), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "1.wav"));
  PcmCapture c = make_pcm_capture(true, 16000);
  // The missing folder is not created, and the failure is an empty answer.
  EXPECT_EQ(write_pcm_wav(c, (dir / "missing/1.m4a").string()), std::nullopt);
}

}  // namespace
}  // namespace quillet::voice
