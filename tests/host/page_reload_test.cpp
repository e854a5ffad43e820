#include "core/bridge/page_reload.h"

#include <gtest/gtest.h>

namespace quillet::shell {
namespace {

TEST(PageReload, TheAddressIsMarkedOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"app://localhost/index.html", "app://localhost/index.html?reloaded"},
      {"app://localhost/index.html?quick", "app://localhost/index.html?quick&reloaded"},
      {"app://localhost/index.html?quick&reloaded", "app://localhost/index.html?quick&reloaded"},
      {"app://localhost/index.html?reloaded#top", "app://localhost/index.html?reloaded"},
      {"app://localhost/index.html?notreloaded=1",
       "app://localhost/index.html?notreloaded=1&reloaded"},
  };
  for (const auto& [current, next] : cases) EXPECT_EQ(reload_address(current), next) << current;
  for (const char* foreign : {"about:blank", "https://x.org/", "app://localhost.evil/"})
    EXPECT_FALSE(reload_address(foreign)) << foreign;
}

TEST(PageReload, QuickRepeatsWaitLongerAndLongerThenStartAfresh) {
  using std::chrono::seconds;
  ReloadPacing pacing;
  const auto t0 = ReloadPacing::Clock::time_point{} + seconds(1000);
  EXPECT_EQ(pacing.next(t0), seconds(0));
  EXPECT_EQ(pacing.next(t0 + seconds(1)), seconds(2));
  EXPECT_EQ(pacing.next(t0 + seconds(4)), seconds(4));
  // Each crash comes a moment after the reload it waited for: the pause keeps growing.
  auto t = t0 + seconds(4);
  seconds pause(4);
  for (int i = 0; i < 10; ++i) pause = pacing.next(t += pause + seconds(1));
  EXPECT_EQ(pause, ReloadPacing::kLongestPause);
  // Quiet for a while after the last reload: the next crash reloads at once again.
  EXPECT_EQ(pacing.next(t + pause + seconds(31)), seconds(0));
}

}  // namespace
}  // namespace quillet::shell
