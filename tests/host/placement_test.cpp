/*
 * Drives the window commands against FakeWindows, which keeps each window's state in plain fields
 * and logs the operations asked of it. place_window checks the place, leaves full screen and
 * maximized state, looks up the monitor, then sets minimum width, size and position; window_frame
 * reads the result back in logical pixels. When the window manager needs time, place_window
 * returns nothing and answers later through a callback. Naming an operation in a window's fail
 * list makes it fail, which shows where a command stops.
 */
#include <gtest/gtest.h>

#include "core/desktop/placement.h"
#include "fake_window.h"

namespace quillet::desktop {
namespace {

using testing::FakeWindows;
using Log = std::vector<std::string>;

json side(const char* s, double width) { return {{"kind", "side"}, {"side", s}, {"width", width}}; }
json frame(double x, double y, double w, double h) {
  return {{"kind", "frame"}, {"frame", {{"x", x}, {"y", y}, {"w", w}, {"h", h}}}};
}

// For placements that answer at once: it passes no maker for a late answer. EXPECT_TRUE does not
// end the function, so value_or supplies a failure instead of reading an empty optional.
Outcome place_now(FakeWindows& w, const json& place) {
  auto out = place_window(w, place, nullptr);
  EXPECT_TRUE(out.has_value());
  return out.value_or(failure("answered later"));
}

// The fake holds physical pixels; at scale 2 the position 200, 100 becomes 100, 50 and the size
// 1800 by 1280 becomes 900 by 640.
TEST(WindowFrame, OuterPositionAndContentSizeInLogicalPixels) {
  FakeWindows w;
  w["main"].scale = 2;
  w["main"].position = {200, 100};
  w["main"].size = {1800, 1280};
  const Outcome out = window_frame(w);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value, (json{{"x", 100}, {"y", 50}, {"w", 900}, {"h", 640}}));
}

TEST(WindowFrame, Failures) {
  FakeWindows none = FakeWindows::empty();
  EXPECT_EQ(window_frame(none).error, "no main window");
  // The frame needs all three queries, so one failure fails the command instead of giving a
  // partial frame.
  for (const char* query : {"scale_factor", "outer_position", "content_size"}) {
    FakeWindows w;
    w["main"].fail = {query};
    EXPECT_EQ(window_frame(w).error, std::string(query) + " failed");
  }
}

TEST(PlaceWindow, SideStripSizesThenMoves) {
  FakeWindows w;
  const Outcome out = place_now(w, side("right", 400));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_TRUE(out.value.is_null());
  EXPECT_EQ(w["main"].position.x, 1040);
  EXPECT_EQ(w["main"].position.y, 25);
  EXPECT_EQ(w["main"].size.w, 400);
  EXPECT_EQ(w["main"].size.h, 875);
  EXPECT_EQ(w["main"].min_width, 400);
  // The minimum width goes before the size because a 400 strip is narrower than the usual minimum
  // of 420 and could otherwise be held at 420. The primary monitor is asked for even though the
  // current one is known, and all_monitors is not needed for a side place.
  EXPECT_EQ(w["main"].log, (Log{"is_full_screen", "unmaximize", "current_monitor",
                                "primary_monitor", "min_width", "set_size", "set_position"}));
  // A frame placement afterwards gives the window its usual minimum back.
  ASSERT_TRUE(place_now(w, frame(100, 100, 900, 640)).ok);
  EXPECT_EQ(w["main"].min_width, 420);
}

// The strip follows the primary monitor's origin and height, x = 1440 and 1080 high. With neither
// monitor known the command fails instead of guessing an area.
TEST(PlaceWindow, UsesThePrimaryMonitorWhenTheCurrentOneIsUnknown) {
  FakeWindows w;
  w["main"].current.reset();
  w["main"].primary = Monitor{{1440, 0, 1920, 1080}, 1};
  ASSERT_TRUE(place_now(w, side("left", 360)).ok);
  EXPECT_EQ(w["main"].position.x, 1440);
  EXPECT_EQ(w["main"].size.h, 1080);
  w["main"].primary.reset();
  EXPECT_EQ(place_now(w, side("left", 360)).error, "no screen");
}

// The work area is 2880 / 2 = 1440 logical pixels wide, so the strip starts at 1440 - 400 = 1040.
// Reading it through window_frame checks the conversion in both directions.
TEST(PlaceWindow, ScaledMonitorIsMeasuredInLogicalPixels) {
  FakeWindows w;
  w["main"].scale = 2;
  w["main"].current = Monitor{{0, 50, 2880, 1750}, 2};
  ASSERT_TRUE(place_now(w, side("right", 400)).ok);
  const Outcome read = window_frame(w);
  EXPECT_EQ(read.value, (json{{"x", 1040}, {"y", 25}, {"w", 400}, {"h", 875}}));
}

// A saved frame must restore exactly: what window_frame returns is valid input for a frame place,
// and a reachable one is not adjusted.
TEST(PlaceWindow, FrameReadBackPlacesTheWindowWhereItWas) {
  FakeWindows w;
  w["main"].position = {300, 200};
  w["main"].size = {700, 500};
  const Outcome read = window_frame(w);
  ASSERT_TRUE(place_now(w, {{"kind", "frame"}, {"frame", read.value}}).ok);
  EXPECT_EQ(window_frame(w).value, read.value);
}

TEST(PlaceWindow, LeavesFullScreenAndMaximizedStateFirst) {
  FakeWindows w;
  w["main"].full_screen = true;
  w["main"].maximized = true;
  ASSERT_TRUE(place_now(w, side("left", 400)).ok);
  const Log& log = w["main"].log;
  // Compares just the start of the log, since the order of the later steps is checked above. Both
  // states must end before sizing starts.
  EXPECT_EQ(Log(log.begin(), log.begin() + 3),
            (Log{"is_full_screen", "leave_full_screen", "unmaximize"}));
  EXPECT_FALSE(w["main"].full_screen);
}

// With async_states the change of state completes only in settle(). Until then place_window
// returns nullopt, and the answer it took from the callback must be given exactly once, after the
// remaining steps have run.
TEST(PlaceWindow, WaitsForTheWindowManagerBeforeSizing) {
  FakeWindows w;
  w["main"].async_states = true;
  w["main"].maximized = true;
  std::vector<Outcome> answers;
  auto out = place_window(w, side("left", 400),
                          [&] { return Answer([&](const Outcome& o) { answers.push_back(o); }); });
  EXPECT_FALSE(out.has_value());
  // Nothing may follow unmaximize yet: a size set now would meet a window that is still maximized.
  EXPECT_EQ(w["main"].log.back(), "unmaximize");
  EXPECT_TRUE(answers.empty());
  w["main"].settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(w["main"].log.back(), "set_position");
  EXPECT_EQ(w["main"].position.x, 0);
}

// The callback that makes a late answer must not run when the result is returned directly, or the
// caller would hold an answer nobody gives.
TEST(PlaceWindow, NothingToWaitForAnswersAtOnce) {
  FakeWindows w;
  bool deferred = false;
  auto out = place_window(w, side("left", 400), [&] {
    deferred = true;
    return Answer([](const Outcome&) {});
  });
  EXPECT_TRUE(out.has_value());
  EXPECT_FALSE(deferred);
}

// The failing operation is also the last one logged, which proves that no later step was tried. A
// frame place is used because it asks for all_monitors, unlike a side place.
TEST(PlaceWindow, FailuresStopThePlacementWhereTheyHappen) {
  struct Case {
    const char* failing;
    // Set just for the leave_full_screen row, as that operation is skipped for a window not in
    // full screen.
    bool full_screen;
    const char* last;  // the last operation tried
  };
  const Case cases[] = {
      {"leave_full_screen", true, "leave_full_screen"},
      {"unmaximize", false, "unmaximize"},
      {"current_monitor", false, "current_monitor"},
      {"primary_monitor", false, "primary_monitor"},
      {"all_monitors", false, "all_monitors"},
      {"set_size", false, "set_size"},
      {"set_position", false, "set_position"},
  };
  for (const auto& c : cases) {
    FakeWindows w;
    w["main"].full_screen = c.full_screen;
    w["main"].fail = {c.failing};
    EXPECT_EQ(place_now(w, frame(100, 100, 900, 640)).error, std::string(c.failing) + " failed")
        << c.failing;
    EXPECT_EQ(w["main"].log.back(), c.last) << c.failing;
  }
  // A failed full-screen query counts as not in full screen.
  FakeWindows w;
  w["main"].fail = {"is_full_screen"};
  EXPECT_TRUE(place_now(w, frame(100, 100, 900, 640)).ok);
}

// Even the full-screen query must be absent from the log. The reader's message is prefixed with
// the argument and command names.
TEST(PlaceWindow, RefusesBadPlacesBeforeTouchingTheWindow) {
  FakeWindows w;
  EXPECT_EQ(place_now(w, {{"kind", "middle"}}).error,
            "invalid args `place` for command `place_window`: unknown kind `middle`, expected "
            "`frame` or `side`");
  EXPECT_TRUE(w["main"].log.empty());
  FakeWindows none = FakeWindows::empty();
  EXPECT_EQ(place_now(none, side("left", 400)).error, "no main window");
}

// Window and user are both on desktop 1, and of the changes just the sticky flag is remembered.
class FakeDesktop : public spaces::DesktopWindow {
 public:
  bool reachable() override { return true; }
  std::optional<long> desktop() override { return 1; }
  std::optional<long> current_desktop() override { return 1; }
  void set_on_every_desktop(bool on) override { sticky = on; }
  void move_to_desktop(long) override {}
  void present() override {}
  bool sticky = false;
};

// The level and the desktops are set separately: a null desktop still changes the level and leaves
// sticky as it was. A failed level or a null window is reported as an error.
TEST(SetOnTop, SetsTheLevelThenTheDesktops) {
  FakeWindows w;
  FakeDesktop desk;
  spaces::SpacesBehavior spaces;
  ASSERT_TRUE(set_on_top(w.find("main"), &desk, spaces, true).ok);
  EXPECT_TRUE(w["main"].on_top);
  EXPECT_TRUE(desk.sticky);
  ASSERT_TRUE(set_on_top(w.find("main"), nullptr, spaces, false).ok);  // native window out of reach
  EXPECT_FALSE(w["main"].on_top);
  EXPECT_TRUE(desk.sticky);

  w["main"].fail = {"on_top"};
  EXPECT_EQ(set_on_top(w.find("main"), &desk, spaces, true).error, "on_top failed");
  EXPECT_EQ(set_on_top(nullptr, &desk, spaces, true).error, "no main window");
}

}  // namespace
}  // namespace quillet::desktop
