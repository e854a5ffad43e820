/*
 * Checks the placement arithmetic without a window. read_place turns JSON into a side or frame
 * place, side_target and frame_target turn that into a frame plus a minimum width, and frame_json
 * writes a frame back. frame_on_some_monitor decides whether a requested frame is kept or replaced
 * by a centred one, and monitor_rects supplies its rectangles in logical pixels. Table rows carry
 * a label that is printed when a row fails.
 */
#include <gtest/gtest.h>

#include "core/desktop/geometry.h"
#include "core/result.h"

namespace quillet::desktop {
namespace {

// Order is x, y, width, height. The area starts 25 below the screen top, so its bottom edge is at
// 900 and its right edge at 1440; the expected numbers below follow from these.
const Rect kWorkArea{0, 25, 1440, 875};

struct SideCase {
  const char* what;
  SidePlace side;
  // Left, right, top and bottom thickness in the sums: a 360 wide strip with {1, 1, 24, 1} leaves
  // 360 - 2 = 358 by 875 - 25 = 850 for the content, while the position stays that of the outer
  // corner.
  Extents deco;
  Target want;
};

class SidePlacement : public ::testing::TestWithParam<SideCase> {};

TEST_P(SidePlacement, StripFillsTheWorkAreaHeightAtItsSide) {
  const auto& c = GetParam();
  EXPECT_EQ(side_target(c.side, kWorkArea, c.deco), c.want) << c.what;
}

// A right strip starts at 1440 minus its width, so 400 gives x = 1040. Widths are held between 320
// and the work area's width. The minimum width is the usual 420 unless the strip is narrower, when
// it becomes the strip's content width cut to a whole number: 333.5 gives 333.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidePlacement,
    ::testing::Values(
        SideCase{"narrow left raised to 320", {true, 100}, {}, {{0, 25, 320, 875}, 320}},
        SideCase{
            "right edge at the work area's edge", {false, 400}, {}, {{1040, 25, 400, 875}, 400}},
        SideCase{"wider than the screen fills it", {false, 5000}, {}, {{0, 25, 1440, 875}, 420}},
        SideCase{"wide strip keeps the usual minimum", {true, 520}, {}, {{0, 25, 520, 875}, 420}},
        // The decoration is inside the strip: the frame's outer edges are the work area's.
        SideCase{"decoration inside the strip",
                 {false, 360},
                 {1, 1, 24, 1},
                 {{1080, 25, 358, 850}, 358}},
        SideCase{"fractional width", {true, 333.5}, {}, {{0, 25, 333.5, 875}, 333}}));

// The side is compared exactly, with case and blanks counting. Other text is not an error but
// means right.
TEST(SidePlacement, AnySideButExactlyLeftIsRight) {
  for (const char* side : {"Left", "right", "", "LEFT", " left"}) {
    auto read = read_place({{"kind", "side"}, {"side", side}, {"width", 400}});
    // Stops here on a failed read, because std::get throws when the place holds another
    // alternative.
    ASSERT_EQ(read.error, "") << side;
    EXPECT_FALSE(std::get<SidePlace>(read.place).left) << side;
  }
  EXPECT_TRUE(
      std::get<SidePlace>(read_place({{"kind", "side"}, {"side", "left"}, {"width", 1}}).place)
          .left);
}

// At 300 the work area is below the 320 floor, and the work area wins. The minimum width has to
// follow it down, or the window could not take the strip's size.
TEST(SidePlacement, WorkAreaNarrowerThanTheFloor) {
  const Target t = side_target({true, 400}, {10, 0, 300, 500}, {});
  EXPECT_EQ(t.frame, (Frame{10, 0, 300, 500}));
  EXPECT_LE(t.min_width, 300);
}

struct FrameCase {
  const char* what;
  Frame frame;
  Frame want;
};

class FramePlacement : public ::testing::TestWithParam<FrameCase> {};

// The one monitor is the work area itself, so a frame off it has nowhere else to count as
// reachable.
TEST_P(FramePlacement, FrameKeptWhileReachableElseCentred) {
  const auto& c = GetParam();
  const Rect monitors[] = {kWorkArea};
  const Target t = frame_target(c.frame, kWorkArea, monitors);
  EXPECT_EQ(t.frame, c.want) << c.what;
  EXPECT_EQ(t.min_width, kMainMinWidth) << c.what;
}

// The fallback is 900 by 700, not the requested size: x = (1440 - 900) / 2 = 270 and y = 25 + (875
// - 700) / 2 = 112.5.
const Frame kCentred{270, 112.5, 900, 700};

// A top edge may lie up to 10 px above the work area, so y = 20 is kept and y = 5 is not. Sideways
// more than 100 px must remain inside: -820 + 900 = 80 and 1440 - 1360 = 80 both fall short.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramePlacement,
    ::testing::Values(
        FrameCase{"unchanged", {200, 100, 900, 640}, {200, 100, 900, 640}},
        FrameCase{"5 px above the work area", {200, 20, 900, 640}, {200, 20, 900, 640}},
        FrameCase{"20 px above the work area", {200, 5, 900, 640}, kCentred},
        FrameCase{"only 80 px inside on the left", {-820, 100, 900, 640}, kCentred},
        FrameCase{"only 80 px inside on the right", {1360, 100, 900, 640}, kCentred},
        FrameCase{"tiny frame raised", {200, 100, 200, 100}, {200, 100, 320, 300}},
        FrameCase{"from a monitor no longer there", {2000, 100, 900, 640}, kCentred}));

// The fallback of 900 by 700 exceeds 800 by 600 both ways, so it is cut to the area and lands on
// its origin, x = 100.
TEST(FramePlacement, CentredFallbackShrinksToASmallWorkArea) {
  const Rect small{100, 0, 800, 600};
  const Target t = frame_target({5000, 5000, 900, 640}, small, std::span<const Rect>(&small, 1));
  EXPECT_EQ(t.frame, (Frame{100, 0, 800, 600}));
}

struct OnMonitorCase {
  Frame frame;
  bool visible;
};

// Neighbouring rows differ by one pixel at each limit, so an off-by-one in a comparison flips a
// row. The upper limit is inclusive (15 passes, 14 fails).
TEST(FrameOnSomeMonitor, Boundaries) {
  const Rect r{0, 25, 1440, 875};
  const OnMonitorCase cases[] = {
      {{-800, 100, 900, 10}, false},  // right edge at x+100: not more than 100 px inside
      {{-799, 100, 900, 10}, true},  {{1340, 100, 900, 10}, false},  // left edge at the last 100 px
      {{1339, 100, 900, 10}, true},  {{0, 15, 900, 10}, true},      // top 10 px above the work area
      {{0, 14, 900, 10}, false},     {{0, 849, 900, 10}, true},     // top 51 px above the bottom
      {{0, 850, 900, 10}, false},    {{0, 100, 900, -5000}, true},  // the height plays no part
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_on_some_monitor(c.frame, std::span<const Rect>(&r, 1)), c.visible)
        << c.frame.x << "," << c.frame.y;
  }
  // With no monitors at all a frame counts as unreachable.
  EXPECT_FALSE(frame_on_some_monitor({0, 100, 900, 640}, {}));
}

// The second monitor ends at y = 1080, so a top edge must be above 1030: 1000 passes and 1040 does
// not.
TEST(FrameOnSomeMonitor, AnyMonitorWillDo) {
  const Rect rects[] = {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};
  EXPECT_TRUE(frame_on_some_monitor({2000, 1000, 900, 640}, rects));
  EXPECT_FALSE(frame_on_some_monitor({2000, 1040, 900, 640}, rects));
}

// Each rectangle is divided by its own monitor's scale: 50 / 2 = 25, 2880 / 2 = 1440, 1750 / 2 =
// 875. The second has scale 1 and keeps x = 2880.
TEST(MonitorRects, WorkAreasInLogicalPixels) {
  const Monitor monitors[] = {{{0, 50, 2880, 1750}, 2}, {{2880, 0, 1920, 1080}, 1}};
  const auto rects = monitor_rects(monitors);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (Rect{0, 25, 1440, 875}));
  EXPECT_EQ(rects[1], (Rect{2880, 0, 1920, 1080}));
}

// A list is read as x, y, w, h. In an object the key order does not matter and unknown keys are
// ignored.
TEST(ReadPlace, FramesAsObjectsOrListsOfNumbers) {
  const Frame want{1.5, 2, 300, 400};
  for (const json& frame :
       {json{{"x", 1.5}, {"y", 2}, {"w", 300}, {"h", 400}}, json::array({1.5, 2, 300, 400}),
        json{{"h", 400}, {"w", 300}, {"y", 2}, {"x", 1.5}, {"extra", true}}}) {
    auto read = read_place({{"kind", "frame"}, {"frame", frame}});
    ASSERT_EQ(read.error, "") << frame.dump();
    EXPECT_EQ(std::get<FramePlace>(read.place).frame, want) << frame.dump();
  }
}

// A refused place yields a message naming the field and the type found. A null width is reported
// as a wrong type, not as a missing field.
TEST(ReadPlace, RefusesWhatIsNotAPlace) {
  struct Case {
    json place;
    const char* error;
  };
  const Case cases[] = {
      {json::array(), "a placement must be an object, got a list"},
      {json::object(), "missing field `kind`"},
      {{{"kind", 1}}, "field `kind` expected a string, got an integer"},
      {{{"kind", "corner"}}, "unknown kind `corner`, expected `frame` or `side`"},
      {{{"kind", "frame"}}, "missing field `frame`"},
      {{{"kind", "frame"}, {"frame", {{"x", 1}, {"y", 2}, {"w", 3}}}}, "missing field `h`"},
      {{{"kind", "frame"}, {"frame", {{"x", 1}, {"y", "2"}, {"w", 3}, {"h", 4}}}},
       "field `y` expected a number, got a string"},
      {{{"kind", "frame"}, {"frame", json::array({1, 2, 3})}},
       "a frame list needs 4 numbers, got 3"},
      {{{"kind", "frame"}, {"frame", "0,0,1,1"}},
       "a frame must be an object or a list, got a string"},
      {{{"kind", "side"}, {"width", 400}}, "missing field `side`"},
      {{{"kind", "side"}, {"side", true}, {"width", 400}},
       "field `side` expected a string, got a boolean"},
      {{{"kind", "side"}, {"side", "left"}}, "missing field `width`"},
      {{{"kind", "side"}, {"side", "left"}, {"width", nullptr}},
       "field `width` expected a number, got null"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_place(c.place).error, c.error) << c.place.dump();
}

// Goes through text and back, so fractions and negative coordinates must survive both writing and
// parsing.
TEST(FrameJson, ReadsBackAsTheSameFrame) {
  for (const Frame& f : {Frame{1, 2, 3.5, 4}, Frame{-1440, -25, 900, 640}}) {
    const json written = json::parse(dump_json(frame_json(f)));
    EXPECT_EQ(read_frame(written).frame, f);
  }
  // Whole numbers are written without a fraction and the keys come out in alphabetical order; a
  // change to either breaks this exact text.
  EXPECT_EQ(dump_json(frame_json({-1440, 25, 900, 640.5})),
            R"({"h":640.5,"w":900,"x":-1440,"y":25})");
}

}  // namespace
}  // namespace quillet::desktop
