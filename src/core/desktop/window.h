#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/desktop/geometry.h"

namespace quillet::desktop {

// A query's answer, or the window system's error text.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string error;

  static Result ok(T v) { return Result{std::move(v), {}}; }
  static Result fail(std::string text) { return Result{std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
};

// An operation's failure text; empty when it worked.
using Status = std::string;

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

  virtual Status unminimize() = 0;
  // Visible, in front and focused.
  virtual Status show() = 0;
  // Focused and in front, but only when neither minimized nor hidden.
  virtual Status set_focus() = 0;
  virtual Status hide() = 0;
  virtual Status center() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_size(Size content) = 0;
  virtual Status set_position(Point outer) = 0;
  virtual Status leave_full_screen() = 0;
  virtual Status unmaximize() = 0;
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
