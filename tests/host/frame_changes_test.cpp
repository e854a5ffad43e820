/*
 * Feeds one FrameChanges a run of window frames and checks after each whether it tells a move, a
 * resize, both or neither. Each frame is judged against the one before it, so the order of the
 * steps matters.
 */
#include "core/desktop/frame_changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::desktop {
namespace {

struct Step {
  ConfiguredFrame frame;
  bool moved;
  bool resized;
};

TEST(FrameChanges, TellsMovesFromResizes) {
  // The first two numbers make a move and the last two a resize.
  const std::vector<Step> steps = {
      {{100, 50, 800, 600}, false, false},  // the first event only sets the baseline
      {{100, 50, 800, 600}, false, false},  // unchanged: nothing to send
      {{120, 50, 800, 600}, true, false},  {{120, 50, 820, 600}, false, true},
      {{120, 50, 820, 640}, false, true},  {{0, 25, 420, 775}, true, true},
      {{0, 25, 420, 775}, false, false},   {{0, 26, 420, 775}, true, false},
  };
  FrameChanges changes;
  for (size_t i = 0; i < steps.size(); ++i) {
    const FrameChange change = changes.update(steps[i].frame);
    EXPECT_EQ(change.moved, steps[i].moved) << "step " << i;
    EXPECT_EQ(change.resized, steps[i].resized) << "step " << i;
  }
}

}  // namespace
}  // namespace quillet::desktop
