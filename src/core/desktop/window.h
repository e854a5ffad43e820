#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/desktop/geometry.h"
#include "core/result.h"

namespace quillet::desktop {

struct Point {
  double x = 0, y = 0;
};
struct Size {
  double w = 0, h = 0;
};

// The operations the host performs on one of its windows. Main thread only. Positions and
// sizes given to the window are logical pixels; the position and size queries answer physical
// pixels, which `scale_factor` converts.
class HostWindow {
 public:
  virtual ~HostWindow() = default;

  virtual Result<> unminimize() = 0;
  // Visible, in front and focused.
  virtual Result<> show() = 0;
  // Focused and in front, but only when neither minimized nor hidden.
  virtual Result<> set_focus() = 0;
  virtual Result<> hide() = 0;
  virtual Result<> center() = 0;
  virtual Result<> set_always_on_top(bool on) = 0;
  virtual Result<> set_size(Size content) = 0;
  virtual Result<> set_position(Point outer) = 0;
  virtual Result<> leave_full_screen() = 0;
  virtual Result<> unmaximize() = 0;
  // The narrowest content width the user can resize the window to.
  virtual void set_min_width(int width) = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_full_screen() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> content_size() = 0;
  // The decoration around the content, in logical pixels; none while the window manager has
  // not framed the window yet.
  virtual Extents decoration() = 0;

  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> all_monitors() = 0;

  // Window managers end full screen and maximized states after the request returns: settling
  // is true while a state change asked for has not been applied yet, and `when_settled` runs
  // `then` from the main loop once it has been, or after a bounded wait.
  virtual bool settling() = 0;
  virtual void when_settled(std::function<void()> then) = 0;
};

inline constexpr const char* kMain = "main";
inline constexpr const char* kQuick = "quick";
inline constexpr const char* kPreview = "preview";

// The app's windows by label; nothing for a label that names no window.
class WindowLookup {
 public:
  virtual ~WindowLookup() = default;
  virtual HostWindow* find(std::string_view label) = 0;
};

}  // namespace quillet::desktop
