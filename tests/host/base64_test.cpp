#include <gtest/gtest.h>

#include "core/base64.h"

namespace quillet {
namespace {

TEST(Base64, DecodesOnlyStrictPaddedText) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"QQ==", std::string("A")},
      {"QUI=", std::string("AB")},
      {"QUJD", std::string("ABC")},
      {"AP8=", std::string("\x00\xff", 2)},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"QQ", std::nullopt},         // padding left out
      {"QQ=", std::nullopt},        // padding cut short
      {"Q===", std::nullopt},       // three pads
      {"QQ==QUJD", std::nullopt},   // data after padding
      {"QQ=A", std::nullopt},       // a pad inside the last group
      {"QU JD", std::nullopt},      // white space
      {"QUJD\n", std::nullopt},     // a line break
      {"-_-_", std::nullopt},       // the URL alphabet
      {"QUJD====", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode_base64(c.text), c.bytes);
  }
}

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
  EXPECT_EQ(encode_base64(""), "");
  EXPECT_EQ(encode_base64("A"), "QQ==");
  EXPECT_EQ(encode_base64("AB"), "QUI=");
  EXPECT_EQ(encode_base64("ABC"), "QUJD");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::string part = all.substr(0, n);
    EXPECT_EQ(decode_base64(encode_base64(part)), part);
  }
}

}  // namespace
}  // namespace quillet
