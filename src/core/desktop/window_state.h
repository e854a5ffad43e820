#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::desktop {

// The notes window's frame as kept in ".window-state.json": outer position, content size and
// the maximized state, in logical pixels.
struct SavedFrame {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  bool operator==(const SavedFrame&) const = default;
};

struct MonitorRect {
  int x = 0, y = 0, width = 0, height = 0;
};

inline constexpr const char* kWindowStateFile = ".window-state.json";
// The pages can write the file (it lies in the app's config folder), so it is read with limits:
// larger or nested deeper than a window state ever is, it counts as absent and is replaced.
inline constexpr std::size_t kMaxWindowStateBytes = 64 * 1024;
inline constexpr std::size_t kMaxWindowStateDepth = 16;

// The frame saved for `label`, or nothing when the text holds none, holds nonsense or is over the
// limits.
std::optional<SavedFrame> read_saved_frame(std::string_view file_text, std::string_view label);

// The file's new text with `label`'s frame replaced; other windows' entries are kept, unless the
// old text is not a JSON object within the limits: then it is replaced whole.
std::string with_saved_frame(std::string_view old_text, std::string_view label,
                             const SavedFrame& frame);

// A saved frame is used only when enough of it lies on one of the monitors to grab it again:
// monitors come and go, and a window restored off every screen could not be reached.
bool lies_on_a_monitor(const SavedFrame& frame, std::span<const MonitorRect> monitors);

inline constexpr int kMinVisible = 32;  // px of the frame that must show on some monitor, each way

}  // namespace quillet::desktop
