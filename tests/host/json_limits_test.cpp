/*
 * Checks that JSON text is measured against a size and a nesting limit before it is parsed.
 * check_json_bounds tells which limit a text breaks, while parse_json_within gives a value or
 * nothing. The nested helper builds the deep texts for both.
 */
#include "core/json_limits.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Wraps inner in depth pairs of open and close, so nested(2) is [[1]]. An inner [1] adds a level
// of its own: three objects around it reach depth 4.
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& inner = "1",
                   const std::string& close = "]") {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

TEST(JsonLimits, SizeAndDepthAreCheckedWithoutParsing) {
  const JsonLimits limits{1000, 4};
  struct Case {
    std::string text;
    JsonBound bound;
  };
  const Case cases[] = {
      {"{}", JsonBound::Within},
      {nested(4), JsonBound::Within},
      {nested(5), JsonBound::TooDeep},
      {nested(3, "{\"a\":", "[1]", "}"), JsonBound::Within},
      {nested(4, "{\"a\":", "[1]", "}"), JsonBound::TooDeep},
      // Brackets in strings, escaped quotes included, are not nesting.
      {"[\"[[[[[[\\\"[[[[\"]", JsonBound::Within},
      {"[\"\\\\\", [[[[[1]]]]]]", JsonBound::TooDeep},
      // Closing more than was opened does not buy depth.
      {"]]]]]]]]" + nested(5), JsonBound::TooDeep},
      {std::string(1001, ' '), JsonBound::TooLarge},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_json_bounds(c.text, limits), c.bound) << c.text.substr(0, 60);
  // The text has 400001 bytes, well below the size limit of 1048576, so depth alone can refuse it.
  // Nesting like this could exhaust the stack of a recursive parser.
  EXPECT_EQ(check_json_bounds(nested(200000), {1 << 20, kMaxJsonDepth}), JsonBound::TooDeep);
}

TEST(JsonLimits, ParsingWithinLimitsGivesTheValueOrNothing) {
  const JsonLimits limits{1000, 4};
  EXPECT_EQ(parse_json_within("{\"a\":[1,2]}", limits), (json{{"a", {1, 2}}}));
  EXPECT_FALSE(parse_json_within("{\"a\":", limits));
  EXPECT_FALSE(parse_json_within(nested(5), limits));
  EXPECT_FALSE(parse_json_within(std::string(2000, ' ') + "1", limits));
}

}  // namespace
}  // namespace quillet
