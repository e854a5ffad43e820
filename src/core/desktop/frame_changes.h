#pragma once

#include <optional>

namespace quillet::desktop {

// A window's position and size as its configure events give them.
struct ConfiguredFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FrameChange {
  bool moved = false;
  bool resized = false;
};

// Tells a window's moves from its resizes by comparing each configure event with the last one.
// The first event only sets what later ones are compared with: it is the window coming onto the
// screen, not a change the page asked about.
class FrameChanges {
 public:
  FrameChange update(const ConfiguredFrame& frame);

 private:
  std::optional<ConfiguredFrame> last_;
};

}  // namespace quillet::desktop
