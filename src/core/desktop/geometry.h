#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"

namespace quillet::desktop {

// A window frame in logical pixels: the outer top-left corner and the content size.
struct Frame {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Frame&) const = default;
};

// A rectangle of the screen in logical pixels (a monitor's work area).
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// A monitor as the window system reports it: the work area (the part that panels and docks
// leave free) in physical pixels, and the monitor's scale factor.
struct Monitor {
  Rect work_area;
  double scale = 1;
};

// The room that the window manager's decoration takes around the content, in logical pixels.
struct Extents {
  double left = 0, right = 0, top = 0, bottom = 0;
};

struct FramePlace {
  Frame frame;
};
struct SidePlace {
  bool left = false;
  double width = 0;
};
// The placement request of `place_window`.
using Place = std::variant<FramePlace, SidePlace>;

// Reads a `Frame`: an object with the numbers x, y, w, h, or a list of four numbers in that
// order. On failure `error` holds the reason.
struct FrameRead {
  Frame frame;
  std::string error;
};
FrameRead read_frame(const json& value);

struct PlaceRead {
  Place place;
  std::string error;
};
// Reads a `Place` tagged by its `kind`: "frame" with `frame`, or "side" with `side` (only the
// exact text "left" means the left side) and `width`.
PlaceRead read_place(const json& value);

json frame_json(const Frame& frame);

// The work areas of the monitors in logical pixels, in the monitors' order.
std::vector<Rect> monitor_rects(std::span<const Monitor> monitors);

// Enough of the frame shows on at least one rectangle for the user to reach it: 100 px of its
// width and its top edge between 10 px above the top and 50 px above the bottom.
bool frame_on_some_monitor(const Frame& frame, std::span<const Rect> rects);

inline constexpr double kStripMinWidth = 320;
inline constexpr double kFrameMinWidth = 320;
inline constexpr double kFrameMinHeight = 300;
inline constexpr double kFallbackWidth = 900;
inline constexpr double kFallbackHeight = 700;
// The notes window's minimum width while it is not a strip.
inline constexpr int kMainMinWidth = 420;
inline constexpr int kMainMinHeight = 300;

// Where a placement puts the window: its outer top-left corner and its content size, plus the
// minimum width the window keeps while it stands there.
struct Target {
  Frame frame;
  int min_width = kMainMinWidth;
  bool operator==(const Target&) const = default;
};

// The target of a side placement on the work area. The strip is the whole window, decoration
// included, so it never runs past the work area.
Target side_target(const SidePlace& side, const Rect& work_area, const Extents& decoration);

// The target of a frame placement: the frame itself (raised to at least 320 × 300) while it is
// on some monitor, else a frame of at most 900 × 700 centred in the work area.
Target frame_target(const Frame& frame, const Rect& work_area, std::span<const Rect> monitors);

}  // namespace quillet::desktop
