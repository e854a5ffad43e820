/*
 * Reads and writes the saved window frames, kept as one JSON object with an entry per window
 * label. Both directions go through parse_state, which turns unusable text into an empty object,
 * so reading finds no entry and writing starts afresh. lies_on_a_monitor is a separate check on a
 * frame already read.
 */
#include "core/desktop/window_state.h"

#include <algorithm>

#include "core/json_limits.h"
#include "core/result.h"

namespace quillet::desktop {
namespace {

constexpr int kMaxExtent = 1 << 16;  // larger sizes or positions are not a real screen's

// Leaves out untouched on failure. Both bounds are included, and a number written as 10.0 is
// refused because it is not an integer.
bool read_int(const json& object, const char* key, int& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  const auto n = it->get<long long>();
  if (n < -kMaxExtent || n > kMaxExtent) return false;
  out = static_cast<int>(n);
  return true;
}

json parse_state(std::string_view text) {
  auto state = parse_json_within(text, {kMaxWindowStateBytes, kMaxWindowStateDepth});
  return state && state->is_object() ? std::move(*state) : json::object();
}

}  // namespace

std::optional<SavedFrame> read_saved_frame(std::string_view file_text, std::string_view label) {
  const json state = parse_state(file_text);
  auto entry = state.find(label);
  if (entry == state.end() || !entry->is_object()) return std::nullopt;
  SavedFrame frame;
  if (!read_int(*entry, "x", frame.x) || !read_int(*entry, "y", frame.y) ||
      !read_int(*entry, "width", frame.width) || !read_int(*entry, "height", frame.height)) {
    return std::nullopt;
  }
  // Position may be negative, as on a monitor left of the main one, but an empty size voids the
  // entry.
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  auto maximized = entry->find("maximized");
  // A missing or non-boolean value means not maximized; it does not void the frame.
  frame.maximized = maximized != entry->end() && maximized->is_boolean() && maximized->get<bool>();
  return frame;
}

std::string with_saved_frame(std::string_view old_text, std::string_view label,
                             const SavedFrame& frame) {
  json state = parse_state(old_text);
  state[std::string(label)] = {{"x", frame.x},
                               {"y", frame.y},
                               {"width", frame.width},
                               {"height", frame.height},
                               {"maximized", frame.maximized}};
  return dump_json(state);
}

bool lies_on_a_monitor(const SavedFrame& frame, std::span<const MonitorRect> monitors) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorRect& m) {
    // Overlap of the two rectangles, negative when they are apart. A frame at x 1900, 800 wide, on
    // a monitor spanning 0 to 1920 gives 1920 - 1900 = 20, under kMinVisible.
    const long left = std::max<long>(frame.x, m.x);
    const long top = std::max<long>(frame.y, m.y);
    const long right =
        std::min<long>(static_cast<long>(frame.x) + frame.width, static_cast<long>(m.x) + m.width);
    const long bottom = std::min<long>(static_cast<long>(frame.y) + frame.height,
                                       static_cast<long>(m.y) + m.height);
    return right - left >= kMinVisible && bottom - top >= kMinVisible;
  });
}

}  // namespace quillet::desktop
