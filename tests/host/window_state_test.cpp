#include <gtest/gtest.h>

#include "core/desktop/window_state.h"

namespace quillet::desktop {
namespace {

const MonitorRect kScreens[] = {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};

TEST(WindowState, RoundTripKeepsOtherEntries) {
  const SavedFrame frame{100, 80, 900, 640, true};
  const std::string text = with_saved_frame(R"({"other":{"x":1}})", "main", frame);
  EXPECT_EQ(read_saved_frame(text, "main"), frame);
  EXPECT_NE(text.find("other"), std::string::npos);
  EXPECT_FALSE(read_saved_frame(text, "quick"));
}

TEST(WindowState, NonsenseReadsAsNothing) {
  for (const char* text :
       {"", "garbage", "[]", R"({"main":1})", R"({"main":{"x":1,"y":2,"width":900}})",
        R"({"main":{"x":1,"y":2,"width":0,"height":640}})",
        R"({"main":{"x":"1","y":2,"width":900,"height":640}})",
        R"({"main":{"x":1e12,"y":2,"width":900,"height":640}})"}) {
    EXPECT_FALSE(read_saved_frame(text, "main")) << text;
  }
  // A broken file is replaced, not kept.
  EXPECT_TRUE(read_saved_frame(with_saved_frame("garbage", "main", {1, 2, 3, 4, false}), "main"));
}

// The pages can write the file: whatever it holds, reading it and saving over it neither crashes
// nor keeps the bad text, and a good entry beside harmless others survives.
TEST(WindowState, HostileFilesCountAsAbsentAndAreReplaced) {
  const std::string frame = R"({"x":1,"y":2,"width":900,"height":640})";
  auto deep = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    bool keeps_other;  // the "other" entry survives a save
  };
  const Case cases[] = {
      {R"({"main":)" + frame + R"(,"other":)" + deep(100000) + "}", false},
      {R"({"main":)" + frame + R"(,"other":)" + deep(kMaxWindowStateDepth) + "}", false},
      {R"({"main":)" + frame + R"(,"other":")" + std::string(kMaxWindowStateBytes, 'x') + "\"}",
       false},
      {deep(100000), false},
      {std::string(kMaxWindowStateBytes + 1, ' '), false},
      {R"({"main":[)" + frame + R"(],"other":1})", true},
      {R"({"main":"900x640","other":1})", true},
      {R"({"main":{"x":true,"y":null,"width":[],"height":{}},"other":1})", true},
      {"[" + frame + "]", false},
      {"\"main\"", false},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(read_saved_frame(c.text, "main")) << c.text.substr(0, 60);
    const std::string saved = with_saved_frame(c.text, "main", {5, 6, 700, 500, false});
    EXPECT_EQ(read_saved_frame(saved, "main"), (SavedFrame{5, 6, 700, 500, false}))
        << c.text.substr(0, 60);
    EXPECT_LT(saved.size(), 200u) << c.text.substr(0, 60);
    EXPECT_EQ(saved.find("other") != std::string::npos, c.keeps_other) << c.text.substr(0, 60);
  }
  // Within the limits, the file is read as before.
  EXPECT_TRUE(read_saved_frame(
      R"({"main":)" + frame + R"(,"other":)" + deep(kMaxWindowStateDepth - 1) + "}", "main"));
}

TEST(WindowState, FrameOnNoMonitorIsIgnored) {
  struct Case {
    SavedFrame frame;
    bool on_screen;
  };
  const Case cases[] = {
      {{100, 100, 900, 640, false}, true},
      {{2000, 100, 900, 640, false}, true},   // on the second monitor
      {{1400, 100, 900, 640, false}, true},   // across both
      {{5000, 100, 900, 640, false}, false},  // right of every monitor
      {{-2000, -2000, 900, 640, false}, false},
      {{1430, 100, 900, 640, false}, true},
      {{-880, 100, 900, 640, false}, false},  // only 20 px show: cannot be grabbed
      {{100, 1070, 900, 640, false}, false},  // below the first, beside nothing on the second
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lies_on_a_monitor(c.frame, kScreens), c.on_screen) << c.frame.x << "," << c.frame.y;
  }
  EXPECT_FALSE(lies_on_a_monitor({0, 0, 900, 640, false}, {}));
}

}  // namespace
}  // namespace quillet::desktop
