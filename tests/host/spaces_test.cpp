/*
 * Drives SpacesBehavior against an in-memory window manager and checks both where the window ends
 * up and the order of the calls made on it. The fake keeps desktops as plain numbers that a test
 * sets directly and logs each change it is asked for, so the state gives the outcome and the log
 * gives the sequence. The remembered desktop lives in the SpacesBehavior object between apply
 * calls, so each test makes its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/desktop/spaces.h"

namespace quillet::spaces {
namespace {

// A window manager with numbered desktops; a sticky window reports no desktop of its own.
class FakeDesktops : public DesktopWindow {
 public:
  bool native = true;
  long current = 0;
  long window_desktop = 0;
  bool sticky = false;
  std::vector<std::string> log;

  bool reachable() override { return native; }
  std::optional<long> desktop() override {
    // A stuck window has no single desktop to report, so a second pin cannot read one here.
    if (sticky) return std::nullopt;
    return window_desktop;
  }
  std::optional<long> current_desktop() override { return current; }
  void set_on_every_desktop(bool on) override {
    log.push_back(on ? "stick" : "unstick");
    if (sticky && !on) window_desktop = current;  // unstuck windows land on the current desktop
    sticky = on;
  }
  void move_to_desktop(long d) override {
    log.push_back("move " + std::to_string(d));
    window_desktop = d;
  }
  void present() override { log.push_back("present"); }
};

using Log = std::vector<std::string>;

TEST(SpacesBehavior, PinnedOnEveryDesktopThenBackWhereItWasPinned) {
  FakeDesktops wm;
  wm.window_desktop = wm.current = 2;
  SpacesBehavior spaces;
  spaces.apply(wm, true);
  EXPECT_TRUE(wm.sticky);
  wm.current = 0;  // the user goes to another desktop
  spaces.apply(wm, false);
  EXPECT_FALSE(wm.sticky);
  EXPECT_EQ(wm.window_desktop, 2);
  // Unsticking alone would leave the window on desktop 0, the current one, so the move to 2 has to
  // follow it.
  EXPECT_EQ(wm.log, (Log{"stick", "unstick", "move 2", "present"}));
  EXPECT_FALSE(spaces.remembered_desktop());
}

TEST(SpacesBehavior, PinningTwiceRemembersTheFirstDesktop) {
  FakeDesktops wm;
  wm.window_desktop = wm.current = 1;
  SpacesBehavior spaces;
  spaces.apply(wm, true);
  wm.current = 3;
  spaces.apply(wm, true);
  EXPECT_EQ(spaces.remembered_desktop(), 1);
  spaces.apply(wm, false);
  EXPECT_EQ(wm.window_desktop, 1);
}

TEST(SpacesBehavior, UnpinWithoutPinChangesNothingElse) {
  FakeDesktops wm;
  SpacesBehavior spaces;
  spaces.apply(wm, false);
  spaces.apply(wm, false);
  // With no remembered desktop there is no move and no present, though the unstick itself is still
  // sent both times.
  EXPECT_EQ(wm.log, (Log{"unstick", "unstick"}));
}

TEST(SpacesBehavior, UnknownDesktopFallsBackToTheCurrentOne) {
  FakeDesktops wm;
  wm.sticky = true;  // stuck by the user through the window manager's menu
  wm.current = 4;
  SpacesBehavior spaces;
  spaces.apply(wm, true);
  EXPECT_EQ(spaces.remembered_desktop(), 4);
}

TEST(SpacesBehavior, WindowOutOfReachIsLeftAlone) {
  FakeDesktops wm;
  wm.native = false;
  SpacesBehavior spaces;
  spaces.apply(wm, true);
  EXPECT_TRUE(wm.log.empty());
  EXPECT_FALSE(spaces.on_every_desktop());
}

}  // namespace
}  // namespace quillet::spaces
