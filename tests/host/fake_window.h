/*
 * Plays the desktop's windows for tests of code that drives a HostWindow. Operations that can fail
 * pass through op and change their field only on success; queries that can fail pass through query
 * and read the same fields back. FakeWindows keeps such windows by label and hands them out as a
 * WindowLookup. With async_states on, leaving full screen or the maximized state takes effect only
 * when the test calls settle.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/desktop/window.h"

namespace quillet::desktop::testing {

// A window that records the operations done to it, in order, and answers queries from its
// fields; `fail` makes the named operation or query fail with "<name> failed".
class FakeWindow : public HostWindow {
 public:
  bool visible = true, minimized = false, full_screen = false, maximized = false, on_top = false;
  double scale = 1;
  // position and size hold scaled values, while set_position and set_size take unscaled ones: at
  // scale 2, set_size({420, 700}) stores {840, 1400}.
  Point position{100, 100};
  Size size{900, 640};
  Extents deco;
  std::optional<Monitor> current = Monitor{{0, 25, 1440, 875}, 1};
  std::optional<Monitor> primary = Monitor{{0, 25, 1440, 875}, 1};
  std::vector<Monitor> monitors{Monitor{{0, 25, 1440, 875}, 1}};
  int min_width = 420;
  std::vector<std::string> fail;
  std::vector<std::string> log;
  // The window manager applies the end of full screen and maximized state only when told.
  bool async_states = false;
  // Room for one callback: a later when_settled replaces an earlier one.
  std::function<void()> settled;

  bool fails(const std::string& name) {
    return std::find(fail.begin(), fail.end(), name) != fail.end();
  }
  // Logs before it decides, so a failed operation shows in log too.
  Result<> op(const std::string& name) {
    log.push_back(name);
    return fails(name) ? Result<>(error_text(name + " failed")) : Result<>();
  }
  template <typename T>
  Result<T> query(const std::string& name, T value) {
    log.push_back(name);
    return fails(name) ? Result<T>(error_text(name + " failed")) : Result<T>(std::move(value));
  }
  // Plays the window manager finishing its work: both states end, then the waiting callback runs
  // once. exchange empties settled before the call, so a callback may register the next one
  // without losing it.
  void settle() {
    maximized = full_screen = false;
    if (auto then = std::exchange(settled, nullptr)) then();
  }

  Result<> unminimize() override {
    auto s = op("unminimize");
    if (s.ok) minimized = false;
    return s;
  }
  Result<> show() override {
    auto s = op("show");
    if (s.ok) visible = true;
    return s;
  }
  Result<> set_focus() override { return op("set_focus"); }
  Result<> hide() override {
    auto s = op("hide");
    if (s.ok) visible = false;
    return s;
  }
  Result<> center() override { return op("center"); }
  Result<> set_always_on_top(bool on) override {
    // The flag picks the logged name, so a test that wants a failure has to put on_top or
    // not_on_top in fail.
    auto s = op(on ? "on_top" : "not_on_top");
    if (s.ok) on_top = on;
    return s;
  }
  Result<> set_size(Size s) override {
    auto r = op("set_size");
    if (r.ok) size = {s.w * scale, s.h * scale};
    return r;
  }
  Result<> set_position(Point p) override {
    auto r = op("set_position");
    if (r.ok) position = {p.x * scale, p.y * scale};
    return r;
  }
  // Reports success at once even when async_states leaves the flag standing; settling() then stays
  // true until settle().
  Result<> leave_full_screen() override {
    auto s = op("leave_full_screen");
    if (s.ok && !async_states) full_screen = false;
    return s;
  }
  Result<> unmaximize() override {
    auto s = op("unmaximize");
    if (s.ok && !async_states) maximized = false;
    return s;
  }
  // Has no result to return, so an entry in fail does not touch it.
  void set_min_width(int w) override {
    log.push_back("min_width");
    min_width = w;
  }
  Result<bool> is_visible() override { return query("is_visible", visible); }
  Result<bool> is_minimized() override { return query("is_minimized", minimized); }
  Result<bool> is_full_screen() override { return query("is_full_screen", full_screen); }
  Result<double> scale_factor() override { return query("scale_factor", scale); }
  Result<Point> outer_position() override { return query("outer_position", position); }
  Result<Size> content_size() override { return query("content_size", size); }
  Extents decoration() override { return deco; }
  Result<std::optional<Monitor>> current_monitor() override {
    return query("current_monitor", current);
  }
  Result<std::optional<Monitor>> primary_monitor() override {
    return query("primary_monitor", primary);
  }
  Result<std::vector<Monitor>> all_monitors() override { return query("all_monitors", monitors); }
  bool settling() override { return maximized || full_screen; }
  // Only stores the callback, even if the window has settled already; settle() is what runs it.
  void when_settled(std::function<void()> then) override { settled = std::move(then); }
};

// Holds the notes window unless made empty.
class FakeWindows : public WindowLookup {
 public:
  // Indexing the map is enough to create the default window.
  FakeWindows() { windows["main"]; }
  static FakeWindows empty() {
    FakeWindows w;
    w.windows.clear();
    return w;
  }
  // Map nodes do not move when others are added, so pointers from find stay valid; less<> allows a
  // lookup by string_view without building a string.
  std::map<std::string, FakeWindow, std::less<>> windows;
  HostWindow* find(std::string_view label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  // Creates the window if the label is new, where find answers null.
  FakeWindow& operator[](const std::string& label) { return windows[label]; }
};

}  // namespace quillet::desktop::testing
