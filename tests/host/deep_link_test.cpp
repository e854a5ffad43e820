/*
 * Checks the two filters that deep links pass: read_url_list takes a JSON payload whole or not at
 * all, and deep_links_in picks links out of program arguments by scheme.
 */
#include <gtest/gtest.h>

#include "core/deep_link.h"

namespace quillet {
namespace {

TEST(DeepLinkPayload, OnlyAJsonListOfAbsoluteUrls) {
  struct Case {
    const char* payload;
    bool valid;
    std::size_t count;
  };
  const Case cases[] = {
      {"[]", true, 0},
      {"  [\"quillet://open?x=1\"]\n", true, 1},
      {R"(["quillet://a","https://b.org/c"])", true, 2},
      {R"(["quillet://a","not a url"])", false, 0},
      {R"(["/relative/path"])", false, 0},
      {R"([""])", false, 0},
      {R"(["quillet://a"] x)", false, 0},
      {R"(["quillet://a"],[])", false, 0},
      {R"([1])", false, 0},
      {R"({"url":"quillet://a"})", false, 0},
      {R"("quillet://a")", false, 0},
      {"", false, 0},
      {"null", false, 0},
      {"[\"quillet://\xff\"]", false, 0},
      {R"([["quillet://a"]])", false, 0},
  };
  for (const auto& c : cases) {
    // One bad entry refuses the whole list: a good URL beside "not a url" gives no value, not a
    // list of one.
    auto urls = read_url_list(c.payload);
    EXPECT_EQ(urls.has_value(), c.valid) << c.payload;
    if (urls) {
      EXPECT_EQ(urls->size(), c.count) << c.payload;
    }
  }
  // Nested deep, it is refused before anything parses it.
  EXPECT_FALSE(read_url_list(std::string(200000, '[') + std::string(200000, ']')));
}

TEST(DeepLinkArgs, PicksLinksOfTheAppScheme) {
  const std::vector<std::string> args{"quillet://x", "--verbose",    "QUILLET:open",
                                      "quillet",     "quilletx://y", "/tmp/f"};
  // The scheme matches in any letter case but needs its colon, so quillet alone is left out, and
  // the order of the arguments is kept.
  EXPECT_EQ(deep_links_in(args), (std::vector<std::string>{"quillet://x", "QUILLET:open"}));
}

}  // namespace
}  // namespace quillet
