/*
 * Pins the small functions behind live voice input: the joined transcript, the loudness shown
 * while recording and the locale asked of the recogniser. They work on plain values, so no device
 * or real clock is needed. LevelGate alone keeps state between calls, which makes the order of its
 * steps part of the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/voice/live_text.h"

namespace quillet::voice {
namespace {

using namespace std::chrono_literals;

TEST(JoinTranscript, TrimsBothTextsAndJoinsWithOneSpace) {
  // White space goes only at the ends; runs inside a text stay. The joining space appears only
  // when both trimmed texts have something in them.
  struct Case {
    const char* committed;
    const char* pending;
    const char* joined;
  } cases[] = {
      {"Hello world.", "how are", "Hello world. how are"},
      {"first part", " second part ", "first part second part"},
      {"", "", ""},
      {"  \t", "\n", ""},
      {"abc", "", "abc"},
      {"", "  abc", "abc"},
      {"a  b", "c   d", "a  b c   d"},
      // Unicode white space: no-break space, ideographic space, line separator, U+0085.
      {"\u00a0one\u3000", "\u2028two\xc2\x85", "one two"},
      {"\u200bzero-width", "", "\u200bzero-width"},  // not white space
      {"привет ", " мир", "привет мир"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_transcript(c.committed, c.pending), c.joined);
}

TEST(VoiceLevel, IsEightTimesTheRmsCappedAtOne) {
  EXPECT_EQ(voice_level(std::vector<float>(4096, 0.0f)), 0.0f);
  EXPECT_NEAR(voice_level(std::vector<float>(4096, 0.05f)), 0.4f, 1e-5f);
  // Squaring removes the sign, so opposite samples do not cancel out.
  EXPECT_FLOAT_EQ(voice_level(std::vector<float>{0.05f, -0.05f}), 0.4f);
  // 0.0625 is a power of two, so 8 × 0.0625 = 0.5 holds exactly and needs no tolerance.
  EXPECT_EQ(voice_level(std::vector<float>(4096, -0.0625f)), 0.5f);
  EXPECT_EQ(voice_level(std::vector<float>(512, 0.125f)), 1.0f);
  EXPECT_EQ(voice_level(std::vector<float>(512, -0.9f)), 1.0f);
  // A NaN sample makes the RMS NaN, which must come out as the cap and not as NaN.
  EXPECT_EQ(voice_level(std::vector<float>{0.0f, NAN}), 1.0f);
}

TEST(VoiceLevel, TravelsAsTheShortestTextOfItsFloat) {
  EXPECT_EQ(level_json(0.0f), "0");
  EXPECT_EQ(level_json(1.0f), "1");
  EXPECT_EQ(level_json(0.4f), "0.4");
  // Formatted as a double, this float would read 0.30000001192092896.
  EXPECT_EQ(level_json(0.1f + 0.2f), "0.3");
  EXPECT_EQ(level_json(1e-7f), "1e-07");
}

TEST(LevelGate, LetsOneLevelThroughPer90MillisecondsFromTheTapsStart) {
  const auto t0 = 5s;
  LevelGate gate(t0);
  // The steps share one gate. A level let through restarts the wait, a refused one does not: after
  // the one at 90 ms, 179 ms is only 89 ms later and is refused, while 180 ms passes.
  struct Step {
    std::chrono::nanoseconds at;
    bool due;
  } steps[] = {
      {t0 + 50ms, false},  {t0 + 89999999ns, false}, {t0 + 90ms, true},
      {t0 + 140ms, false}, {t0 + 100ms, false},  // the clock went back
      {t0 + 179ms, false}, {t0 + 180ms, true},       {t0 + 2s, true},
  };
  for (const auto& s : steps) EXPECT_EQ(gate.due(s.at), s.due) << s.at.count();
}

TEST(RecognitionLocale, NamesTheRegionOfRuAndEnOnly) {
  EXPECT_EQ(recognition_locale("ru"), "ru-RU");
  EXPECT_EQ(recognition_locale("en"), "en-US");
  // The match is exact, case included; whatever does not match is handed on unchanged.
  EXPECT_EQ(recognition_locale("RU"), "RU");
  EXPECT_EQ(recognition_locale("de-DE"), "de-DE");
  EXPECT_EQ(recognition_locale(""), "");
}

}  // namespace
}  // namespace quillet::voice
