/*
 * Reads window placements sent as JSON and works out where a window goes on the monitors.
 * read_place and read_frame check the shape and report the first problem in `error`; monitor_rects
 * turns the monitors' work areas into unscaled units, the ones that side_target and frame_target
 * reckon in. A side strip is fitted to one work area, while a free frame is kept if enough of it
 * shows on some monitor and is otherwise centred at a fallback size.
 */
#include "core/desktop/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/args.h"

namespace quillet::desktop {
namespace {

bool read_number(const json& value, const char* name, double& out, std::string& error) {
  if (!value.is_number()) {
    error = std::string("field `") + name + "` expected a number, got " + json_kind_name(value);
    return false;
  }
  out = value.get<double>();
  if (!std::isfinite(out)) {
    error = std::string("field `") + name + "` expected a finite number";
    return false;
  }
  return true;
}

// The result points into `object` and lives no longer than it does; null means that `error` has
// been set.
const json* field(const json& object, const char* name, std::string& error) {
  auto it = object.find(name);
  if (it == object.end()) {
    error = std::string("missing field `") + name + "`";
    return nullptr;
  }
  return &*it;
}

}  // namespace

FrameRead read_frame(const json& value) {
  FrameRead out;
  constexpr std::array<const char*, 4> kNames{"x", "y", "w", "h"};
  // Slots and names run in the same order, which is also the order of the numbers in the list
  // form: [10, 20, 300, 200] gives x 10, y 20, w 300, h 200.
  std::array<double*, 4> slots{&out.frame.x, &out.frame.y, &out.frame.w, &out.frame.h};
  if (value.is_array()) {
    if (value.size() != 4) {
      out.error = "a frame list needs 4 numbers, got " + std::to_string(value.size());
      return out;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      if (!read_number(value[i], kNames[i], *slots[i], out.error)) return out;
    }
    return out;
  }
  if (!value.is_object()) {
    out.error = std::string("a frame must be an object or a list, got ") + json_kind_name(value);
    return out;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const json* v = field(value, kNames[i], out.error);
    if (!v || !read_number(*v, kNames[i], *slots[i], out.error)) return out;
  }
  return out;
}

PlaceRead read_place(const json& value) {
  PlaceRead out;
  if (!value.is_object()) {
    out.error = std::string("a placement must be an object, got ") + json_kind_name(value);
    return out;
  }
  const json* kind = field(value, "kind", out.error);
  if (!kind) return out;
  if (!kind->is_string()) {
    out.error = std::string("field `kind` expected a string, got ") + json_kind_name(*kind);
    return out;
  }
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "frame") {
    const json* frame = field(value, "frame", out.error);
    if (!frame) return out;
    FrameRead read = read_frame(*frame);
    // The place is set even when the frame was refused, so `error` has to be looked at first.
    out.error = std::move(read.error);
    out.place = FramePlace{read.frame};
    return out;
  }
  if (name == "side") {
    SidePlace side;
    const json* text = field(value, "side", out.error);
    if (!text) return out;
    if (!text->is_string()) {
      out.error = std::string("field `side` expected a string, got ") + json_kind_name(*text);
      return out;
    }
    // Any text but "left" means the right side.
    side.left = text->get_ref<const std::string&>() == "left";
    const json* width = field(value, "width", out.error);
    if (!width || !read_number(*width, "width", side.width, out.error)) return out;
    out.place = side;
    return out;
  }
  out.error = "unknown kind `" + name + "`, expected `frame` or `side`";
  return out;
}

namespace {

// Whole pixels are written as integers, the way the page wrote them.
json number(double v) {
  // Below 1e15 a whole double converts to an integer exactly: 120.0 is written as 120, while 120.5
  // stays a fraction.
  if (std::trunc(v) == v && std::abs(v) < 1e15) return static_cast<long long>(v);
  return v;
}

}  // namespace

json frame_json(const Frame& frame) {
  return {{"x", number(frame.x)},
          {"y", number(frame.y)},
          {"w", number(frame.w)},
          {"h", number(frame.h)}};
}

std::vector<Rect> monitor_rects(std::span<const Monitor> monitors) {
  std::vector<Rect> rects;
  rects.reserve(monitors.size());
  for (const auto& m : monitors) {
    // A scale of zero or less counts as 1, which avoids a division by zero. At scale 2, a work
    // area 3840 wide becomes 1920.
    const double s = m.scale > 0 ? m.scale : 1;
    rects.push_back({m.work_area.x / s, m.work_area.y / s, m.work_area.w / s, m.work_area.h / s});
  }
  return rects;
}

// More than 100 units of width must overlap a single monitor, and the top edge must lie between 10
// above its area and 50 short of its bottom. On a 1920 by 1080 area at 0,0, a frame 900 wide
// passes with x between -800 and 1820, both excluded, and y from -10 to below 1030. Without
// monitors the answer is false.
bool frame_on_some_monitor(const Frame& f, std::span<const Rect> rects) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
    return f.x + f.w > r.x + 100 && f.x < r.x + r.w - 100 && f.y >= r.y - 10 &&
           f.y < r.y + r.h - 50;
  });
}

namespace {

int strip_min_width(double content_width) {
  // The notes window's usual minimum is wider than the narrowest strips; left in force it would
  // push a strip past the screen's edge.
  return std::max(1, static_cast<int>(std::min<double>(kMainMinWidth, std::floor(content_width))));
}

}  // namespace

Target side_target(const SidePlace& side, const Rect& wa, const Extents& deco) {
  // The work area's width is applied last, so it wins over the strip minimum on a narrow screen.
  const double outer_w = std::min(std::max(side.width, kStripMinWidth), wa.w);
  Target t;
  // The position is that of the outer edge, decorations included, while the size below is the
  // content's. A right strip with an outer width of 400 on a 1920 wide area starts at 1520; with
  // borders of 2 on each side its content is 396 wide.
  t.frame.x = side.left ? wa.x : wa.x + wa.w - outer_w;
  t.frame.y = wa.y;
  t.frame.w = std::max(1.0, outer_w - deco.left - deco.right);
  t.frame.h = std::max(1.0, wa.h - deco.top - deco.bottom);
  t.min_width = strip_min_width(t.frame.w);
  return t;
}

Target frame_target(const Frame& frame, const Rect& wa, std::span<const Rect> monitors) {
  Target t;
  if (frame_on_some_monitor(frame, monitors)) {
    // The position is kept as it was and only the size is raised to the minimums; `wa` matters
    // just for the fallback below.
    t.frame = {frame.x, frame.y, std::max(frame.w, kFrameMinWidth),
               std::max(frame.h, kFrameMinHeight)};
    return t;
  }
  // The fallback shrinks to a smaller work area and then fills it from its corner, as the centring
  // offset becomes 0.
  const double w = std::min(wa.w, kFallbackWidth);
  const double h = std::min(wa.h, kFallbackHeight);
  t.frame = {wa.x + (wa.w - w) / 2, wa.y + (wa.h - h) / 2, w, h};
  return t;
}

}  // namespace quillet::desktop
